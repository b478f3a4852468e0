% LilyPond's own input for measure-repeats.xml, whose signs musicxml2ly does not convert: the same
% measures, each repeat written as a percent repeat.
\version "2.24.0"
\score {
  \new Staff \with { instrumentName = "Piano" } \relative c' {
    \clef treble \numericTimeSignature \time 4/4
    \repeat percent 3 { c4 e g e | }
    d4 f a f |
    \repeat percent 2 { e4 g b g | }
    g4 b d b |
    c1 \bar "|."
  }
  \layout { }
}
