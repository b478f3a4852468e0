#!/usr/bin/env bash
# The Qt-include check over a small tree and a small Qt include folder of its own: the build's
# header check parses the Qt folders' headers with the Qt headers precompiled, so a missing Qt
# include is this check's to find. Passes on the clean tree and fails, naming the file and the
# missing include, on each planted case.
set -uo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-qt-includes.py"
source "$(dirname "$0")/planted-tree.sh"
python=$(python_interpreter)
qt_check() { "$python" "$script" "$1" "$work/qt"; }
check=qt_check

mkdir -p "$work/qt"/{QtCore,QtGui,QtWidgets}
touch "$work/qt"/QtCore/{QString,QStringLiteral,QtCore} "$work/qt"/QtGui/{QColor,QPaintEvent,QtGui} \
  "$work/qt"/QtWidgets/{QWidget,QtWidgets}

# A clean tree: Panel.h includes <QWidget> and declares QPaintEvent; Panel.cpp has <QWidget> through
# Panel.h and the core and GUI classes through <QtWidgets>; Label.h has QString through
# <QtCore/QString>, QStringLiteral through it too; names in comments and strings need nothing.
make_tree() {
  rm -rf "$work/tree" && mkdir -p "$work/tree"/{dialogs,app}
  cd "$work/tree"
  printf '#pragma once\n#include <QWidget>\nclass QPaintEvent;\n// QColor in a comment\n' > dialogs/Panel.h
  printf 'class Panel : public QWidget { void paintEvent(QPaintEvent*) override; };\n' >> dialogs/Panel.h
  printf '#include "dialogs/Panel.h"\n#include <QtWidgets>\nvoid Panel::paintEvent(QPaintEvent*) { QColor c; }\n' \
    > dialogs/Panel.cpp
  printf '#pragma once\n#include <QtCore/QString>\nstruct Label { QString text = QStringLiteral("QColor"); };\n' \
    > app/Label.h
}

make_tree; expect "clean tree" 0 ""

make_tree; printf 'struct Tint { QColor colour; };\n' >> app/Label.h
expect "a GUI class without its header" 1 "app/Label.h: uses QColor without including <QColor>"

make_tree; sed -i 's/#include <QtWidgets>/#include <QtCore>/' dialogs/Panel.cpp
expect "a module header that does not hold the class" 1 "dialogs/Panel.cpp: uses QColor"

make_tree; sed -i 's/^class QPaintEvent;//' dialogs/Panel.h
expect "a header that neither includes nor declares a class" 1 "dialogs/Panel.h: uses QPaintEvent"

make_tree; sed -i 's/#include <QtCore\/QString>//' app/Label.h
expect "a macro whose header is its class's" 1 "app/Label.h: uses QStringLiteral without including <QString>"

finish
