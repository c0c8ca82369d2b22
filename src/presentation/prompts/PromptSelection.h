#pragma once

#include "models/CustomPrompt.h"

#include <memory>

// What the prompt list has selected: one stored prompt, or the hand-over
// template row. Two prompt selections are equal when they hold the same stored
// object, whatever its texts.
struct PromptSelection {
    static PromptSelection handover() { return PromptSelection(nullptr); }
    static PromptSelection of(std::shared_ptr<CustomPrompt> prompt) { return PromptSelection(std::move(prompt)); }

    bool isHandover() const { return !prompt; }
    bool operator==(const PromptSelection& other) const { return prompt == other.prompt; }
    bool operator!=(const PromptSelection& other) const { return !(*this == other); }

    // Null for the hand-over row.
    std::shared_ptr<CustomPrompt> prompt;

private:
    explicit PromptSelection(std::shared_ptr<CustomPrompt> p)
        : prompt(std::move(p))
    {
    }
};
