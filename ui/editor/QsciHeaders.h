#pragma once

// QScintilla's headers declare their signals and slots with the bare Qt
// keywords, which this build switches off. Every QScintilla include goes
// through here so the keywords exist only while those headers are read.
#ifdef QT_NO_KEYWORDS
#define signals Q_SIGNALS
#define slots Q_SLOTS
#define ORDALIS_QSCI_KEYWORDS
#endif

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexerjava.h>
#include <Qsci/qsciscintilla.h>
#include <Qsci/qscistyle.h>

#ifdef ORDALIS_QSCI_KEYWORDS
#undef signals
#undef slots
#undef ORDALIS_QSCI_KEYWORDS
#endif
