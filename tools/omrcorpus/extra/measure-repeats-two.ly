% LilyPond's own input for measure-repeats-two.xml, whose sign musicxml2ly does not convert: the
% same measures, the repeat written as a percent repeat of two measures.
\version "2.24.0"
\score {
  \new Staff \with { instrumentName = "Piano" } \relative c' {
    \clef treble \numericTimeSignature \time 4/4
    \repeat percent 2 { e4 g b g | f a c a | }
    g4 b d b |
    c1 \bar "|."
  }
  \layout { }
}
