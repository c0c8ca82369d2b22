#pragma once

class QMessageBox;
class QPushButton;
class Transcription;

// The answers to the gate's question before a transcription of a meeting
// whose job may still run (a kept job of other settings, a start never
// answered, a start whose answer is still awaited), the same wherever it is
// asked: "Fortsetzen" while there is a kept job to continue, "Abwarten" while
// a start's answer is awaited, "Neu transkribieren" for a new one charged
// beside it, and "Abbrechen". Return waits where there is an answer to wait
// for, and cancels otherwise: neither charges anything more.
namespace KeptJobQuestion {

struct Answers {
    // Nothing without a kept job.
    QPushButton* resume = nullptr;
    // Nothing without a start on its way.
    QPushButton* await = nullptr;
    QPushButton* anew = nullptr;
};
Answers addAnswers(QMessageBox& box, const Transcription& meeting);
}
