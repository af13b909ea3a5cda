// The preset dialog: its layout, keys and painting.
#include "editor/PresetDialog.h"

#include "ui/Compat.h"

namespace presets
{
namespace
{
// Builds a modal-looking box over its parent, with text fields, a message and two buttons, and
// turns Return, Escape and clicks into accept() or cancel(). Accepting hands the field texts to
// the onAccept callback, whose outcome either closes the dialog or puts a new message in it for
// another try. The box's height follows the message and the number of fields, so box(), resized()
// and paint() must agree on the same row heights.
const juce::Colour kBox{0xFF1B1916};
const juce::Colour kInk{0xFFEEE2C9};
const juce::Colour kDim{0xFFA69A87};
const juce::Colour kRefusal{0xFFE0705A};
constexpr int kBoxWidth = 400, kRowHeight = 26, kPad = 16;
} // namespace

PresetDialog::PresetDialog (juce::String titleText, juce::String messageText, std::vector<Field> fields,
                            juce::String acceptText, juce::Colour accentColour,
                            std::function<Outcome (const juce::StringArray&, bool)> acceptFn,
                            std::function<void()> closedFn)
    : title (std::move (titleText)), message (std::move (messageText)), acceptLabel (acceptText), accent (accentColour),
      okButton (acceptText), onAccept (std::move (acceptFn)), onClosed (std::move (closedFn))
{
    setWantsKeyboardFocus (true);
    // Reads the member, because titleText has already been moved from.
    setTitle (title);
    for (auto& f : fields)
    {
        labels.push_back (f.label);
        auto editor = std::make_unique<juce::TextEditor> (f.label);
        editor->setTitle (f.label);
        editor->setText (f.text, false);
        editor->setFont (ui::compat::fontOf (14.0f, false));
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFF0B0A09));
        editor->setColour (juce::TextEditor::textColourId, kInk);
        editor->setColour (juce::TextEditor::outlineColourId, kDim.withAlpha (0.5f));
        editor->setColour (juce::TextEditor::focusedOutlineColourId, accent);
        editor->setColour (juce::TextEditor::highlightColourId, accent.withAlpha (0.4f));
        editor->setColour (juce::CaretComponent::caretColourId, kInk);
        // A focused text editor handles Return and Escape itself, so each field needs these
        // handlers; keyPressed() serves when the dialog itself has the focus.
        editor->onReturnKey = [this] { accept(); };
        editor->onEscapeKey = [this] { cancel(); };
        // A changed name needs a new answer to any question asked about the old one.
        editor->onTextChange = [this]
        {
            confirmed = false;
            // An earlier ask may have renamed the button, so the original label comes back along
            // with the unconfirmed state.
            okButton.setButtonText (acceptLabel);
        };
        addAndMakeVisible (*editor);
        editors.push_back (std::move (editor));
    }
    for (auto* b : {&okButton, &cancelButton})
    {
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF2A2622));
        b->setColour (juce::TextButton::textColourOffId, kInk);
        addAndMakeVisible (*b);
    }
    okButton.onClick = [this] { accept(); };
    cancelButton.onClick = [this] { cancel(); };
}

// The dialog must be on its parent before it asks for focus, since a component that isn't showing
// can't take it. Selecting the first field's text lets typing replace it.
void PresetDialog::showOver (juce::Component& parent)
{
    setBounds (parent.getLocalBounds());
    parent.addAndMakeVisible (*this);
    toFront (true);
    if (!editors.empty())
    {
        editors.front()->grabKeyboardFocus();
        editors.front()->selectAll();
    }
    else
        grabKeyboardFocus();
}

juce::Rectangle<int> PresetDialog::box() const
{
    // One field without a message gives 16 + 24 + 18 + 48 + 26 + 16 = 148; a message makes it 170.
    // The 22 added to each row is an 18 pixel label and a 4 pixel gap.
    const int height = kPad + 24 + (message.isNotEmpty() || editors.empty() ? 40 : 18) +
                       (int)editors.size() * (kRowHeight + 22) + kRowHeight + kPad;
    return getLocalBounds().withSizeKeepingCentre (kBoxWidth, height);
}

void PresetDialog::resized()
{
    auto b = box().reduced (kPad);
    b.removeFromTop (24);
    for (auto& editor : editors)
    {
        b.removeFromTop (18);
        editor->setBounds (b.removeFromTop (kRowHeight));
        b.removeFromTop (4);
    }
    auto buttons = b.removeFromBottom (kRowHeight);
    cancelButton.setBounds (buttons.removeFromRight (90));
    buttons.removeFromRight (8);
    okButton.setBounds (buttons.removeFromRight (90));
}

void PresetDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));
    const auto area = box().toFloat();
    g.setColour (kBox);
    g.fillRoundedRectangle (area, 8.0f);
    g.setColour (accent.withAlpha (0.7f));
    g.drawRoundedRectangle (area.reduced (0.5f), 8.0f, 1.0f);

    auto b = box().reduced (kPad);
    g.setColour (accent);
    g.setFont (ui::compat::fontOf (13.0f, true).withExtraKerningFactor (0.08f));
    g.drawText (title.toUpperCase(), b.removeFromTop (24), juce::Justification::centredLeft, true);
    g.setFont (ui::compat::fontOf (12.0f, false));
    // Labels and editors are filled in the same loop, so index i names the same field in both.
    // Each step takes 18 + 30 pixels, as in resized().
    for (size_t i = 0; i < editors.size(); ++i)
    {
        g.setColour (kDim);
        g.drawText (labels[i], b.removeFromTop (18), juce::Justification::bottomLeft, true);
        b.removeFromTop (kRowHeight + 4);
    }
    // With the button row taken off, what remains is the message area, 40 or 18 pixels high.
    b.removeFromBottom (kRowHeight);
    g.setColour (isError ? kRefusal : kInk);
    g.drawFittedText (message, b, juce::Justification::centredLeft, 3, 0.9f);
}

bool PresetDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
        accept();
    else if (key == juce::KeyPress::escapeKey)
        cancel();
    else
        return false;
    return true;
}

void PresetDialog::accept()
{
    juce::StringArray texts;
    for (auto& editor : editors)
        texts.add (editor->getText());
    // The first attempt passes false. After an ask the next passes true, unless an edit or a
    // refusal has reset it in between.
    const auto outcome = onAccept (texts, confirmed);
    switch (outcome.kind)
    {
    case Outcome::Kind::done:
        // Returns at once, as the closed callback may have deleted this dialog.
        return close();
    case Outcome::Kind::refused:
        isError = true;
        confirmed = false;
        break;
    case Outcome::Kind::ask:
        isError = false;
        confirmed = true;
        break;
    }
    message = outcome.message;
    if (outcome.acceptText.isNotEmpty())
        okButton.setButtonText (outcome.acceptText);
    // The dialog's own bounds haven't changed, so JUCE won't call this by itself, yet a first
    // message makes the box 22 pixels taller and moves the fields and buttons.
    resized();
    repaint();
}

void PresetDialog::cancel() { close(); }

// Detaches from the parent before telling the owner. The callback is run from a local copy, so it
// outlives the member if the owner deletes the dialog during the call.
void PresetDialog::close()
{
    setVisible (false);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    // The owner may delete the dialog from here: nothing of it is used after this call.
    if (auto closed = onClosed)
        closed();
}
} // namespace presets
