// A small dialog drawn inside the editor in its own look, over a dimmed editor: a title, up to
// two text fields, a message line and two buttons. The preset bar uses it to name, rename and
// delete user presets. Return accepts, Escape cancels.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace presets
{
class PresetDialog : public juce::Component
{
public:
    // What accepting led to: the dialog closes, or shows a refusal, or asks to accept once more
    // (e.g. before replacing a preset), with the accept button renamed.
    struct Outcome
    {
        enum class Kind
        {
            done,
            refused,
            ask
        } kind = Kind::done;
        juce::String message, acceptText;
    };

    struct Field
    {
        juce::String label, text;
    };

    // `accept` gets the fields' texts and whether the user has accepted after an `ask`; `closed`
    // runs once the dialog has closed either way. No fields make a confirmation.
    PresetDialog (juce::String title, juce::String message, std::vector<Field> fields, juce::String acceptText,
                  juce::Colour accent, std::function<Outcome (const juce::StringArray&, bool confirmed)> accept,
                  std::function<void()> closed);

    // Covers `parent`, dims it and takes the keyboard focus.
    void showOver (juce::Component& parent);

    void accept();
    void cancel();

    juce::String messageText() const { return message; }
    juce::TextEditor* field (int index) { return index < (int)editors.size() ? editors[(size_t)index].get() : nullptr; }
    juce::TextButton& acceptButton() { return okButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override {} // clicks outside the box do nothing

private:
    juce::Rectangle<int> box() const;
    void close();

    juce::String title, message, acceptLabel;
    bool isError = false, confirmed = false;
    juce::Colour accent;
    std::vector<juce::String> labels;
    std::vector<std::unique_ptr<juce::TextEditor>> editors;
    juce::TextButton okButton, cancelButton{"Cancel"};
    std::function<Outcome (const juce::StringArray&, bool)> onAccept;
    std::function<void()> onClosed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDialog)
};
} // namespace presets
