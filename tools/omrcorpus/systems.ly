% Included before a score (lilypond -dinclude-settings=systems.ly): once the pages are laid out, a
% line "qv-system page P first M last N" for each system, M the measure of its first column and N
% that of the column ending it, which opens the next system. A pickup is measure 0 (its columns
% carry measure 1 and a negative moment).
\paper {
  page-post-process = #(lambda (paper pages)
    (define (measure-of column)
      (let ((place (ly:grob-property column 'rhythmic-location #f)))
        (and (pair? place)
             (- (car place) (if (ly:moment<? (cdr place) ZERO-MOMENT) 1 0)))))
    (for-each
      (lambda (page)
        (for-each
          (lambda (line)
            (let ((system (ly:prob-property line 'system-grob #f)))
              (if (ly:grob? system)
                  (let ((measures (filter number? (map measure-of (ly:grob-array->list (ly:grob-object system 'columns))))))
                    (if (pair? measures)
                        (ly:message "qv-system page ~a first ~a last ~a"
                                    (ly:prob-property page 'page-number) (car measures) (car (reverse measures))))))))
          (ly:prob-property page 'lines)))
      pages))
}
