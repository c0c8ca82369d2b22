#pragma once

#include "views/shared/BriselSheet.h"

// A short, built-in example of a finished transcript for a new user: speaker
// names, time stamps and the spoken text. Reads and writes nothing; closing is
// its only action.
class ExampleTranscriptSheet : public BriselSheet {
    Q_OBJECT
public:
    explicit ExampleTranscriptSheet(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {560, 520}; }
};
