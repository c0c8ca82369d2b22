#pragma once

class QMessageBox;
class QPushButton;

// The answers to the gate's question before a transcription of a meeting
// whose job may still run (a kept job of other settings, a start never
// answered), the same wherever it is asked: "Fortsetzen" while there is a
// kept job to continue, "Neu transkribieren" for a new one charged beside
// it, and "Abbrechen", which Return chooses.
namespace KeptJobQuestion {

struct Answers {
    // Nothing without a kept job.
    QPushButton* resume = nullptr;
    QPushButton* anew = nullptr;
};
Answers addAnswers(QMessageBox& box, bool keepsJob);
}
