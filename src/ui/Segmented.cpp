// The segmented switch: follows its parameter, sets it on a click, draws pressed and raised caps.
#include "ui/Segmented.h"

#include "ui/Painters.h"
#include "ui/Palette.h"
#include "ui/Skin.h"

namespace ui
{
Segmented::Segmented (juce::RangedAudioParameter& p, const juce::StringArray& segmentLabels, juce::Colour accentColour)
    : labels (segmentLabels), accent (accentColour), attachment (
                                                         p,
                                                         [this] (float value)
                                                         {
                                                             // The attachment hands over the value in the
                                                             // parameter's own range, not 0 to 1, so a parameter
                                                             // that counts from 0 rounds straight to a segment
                                                             // index.
                                                             selected = juce::roundToInt (value);
                                                             repaint();
                                                         },
                                                         nullptr),
      parameter (p)
{
    // Runs the callback once with the current value; otherwise the selection would not match the
    // parameter until its next change.
    attachment.sendInitialUpdate();
    setWantsKeyboardFocus (true);
    setTitle (p.getName (64));
}

Segmented::~Segmented() = default;

int Segmented::segmentAt (int x) const
{
    // With three segments over 300 pixels, x = 100 gives 1 and x = 299 gives 2. The clamp catches
    // positions outside the control, and the maximum avoids a division by zero width. Callers
    // check for an empty label list first, since with no labels the upper limit would be -1.
    const int n = labels.size();
    return juce::jlimit (0, n - 1, (x * n) / std::max (1, getWidth()));
}

void Segmented::mouseMove (const juce::MouseEvent& e)
{
    // -1 matches no segment, so nothing is drawn as hovered.
    hover = labels.isEmpty() ? -1 : segmentAt (e.x);
    repaint();
}

void Segmented::mouseExit (const juce::MouseEvent&)
{
    hover = -1;
    repaint();
}

void Segmented::mouseDown (const juce::MouseEvent& e)
{
    if (labels.isEmpty())
        return;
    select (segmentAt (e.x));
}

// Mouse, keys and screen reader all end here. A new choice goes to the parameter as one complete
// gesture, and the attachment's callback then updates the selection and repaints. Choosing the
// current segment again sends nothing to the host.
void Segmented::select (int segment)
{
    // The display follows when the value comes back through the attachment.
    if (segment != selected)
        attachment.setValueAsCompleteGesture ((float)segment);
}

bool Segmented::keyPressed (const juce::KeyPress& key)
{
    // Returning false leaves the key to the parent components.
    const int n = labels.size();
    if (n == 0 || !isEnabled())
        return false;
    // This comparison matches Space without modifiers only. Space wraps round: from the last of
    // three segments, (2 + 1) % 3 gives 0.
    if (key == juce::KeyPress::spaceKey)
    {
        select ((selected + 1) % n);
        return true;
    }
    const int direction = arrowDirection (key);
    if (direction == 0)
        return false;
    // Arrows stop at the ends instead of wrapping. The key still counts as used there, so Left on
    // the first segment changes nothing and is not passed on.
    select (juce::jlimit (0, n - 1, selected + direction));
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> Segmented::createAccessibilityHandler()
{
    // A choice among the segments: reports the parameter's text and takes a segment's caption
    // or the parameter's text for it.
    auto value = std::make_unique<TextValue> (
        [this] { return parameter.getCurrentValueAsText(); },
        [this] (const juce::String& text)
        {
            // The first match wins, ignoring case, and text that matches no segment changes
            // nothing. getText() expects a normalised value, hence the conversion of the index.
            for (int i = 0; i < labels.size(); ++i)
                if (labels[i].equalsIgnoreCase (text) ||
                    parameter.getText (parameter.convertTo0to1 ((float)i), 0).equalsIgnoreCase (text))
                    return select (i);
        });
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::comboBox,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                [this]
                                                {
                                                    // Pressing steps on and wraps as Space does.
                                                    if (!labels.isEmpty())
                                                        select ((selected + 1) % labels.size());
                                                }),
        juce::AccessibilityHandler::Interfaces{std::move (value)});
}

void Segmented::paint (juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    g.setColour (juce::Colour (0xFF0B0B0C));
    g.fillRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 5.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8)0x0D));
    g.drawLine (4.5f, h - 1.0f, w - 4.5f, h - 1.0f, 1.0f);

    const int n = labels.size();
    if (n == 0)
        return;

    // At a width of 301 with three segments the pitch is 100 and each cap 96 wide, starting at
    // 2.5, 102.5 and 202.5 with gaps of 4.
    const float pitch = (w - 1.0f) / (float)n;
    const float cw = std::max (0.0f, pitch - 4.0f), ch = std::max (0.0f, h - 6.0f);
    const auto font = engraved (ch < 22.0f ? 9.5f : 10.5f, true, 0.1f);
    const auto lit = accent.interpolatedWith (colours::lamp, 0.55f);
    auto raised = artImage ("button_up_png");
    auto pressed = artImage ("button_down_png");

    for (int i = 0; i < n; ++i)
    {
        const bool isSelected = i == selected;
        const juce::Rectangle<float> cell (2.5f + (float)i * pitch, 3.0f, cw, ch);

        // The art reaches 1.5 beyond the cell on the left, right and top. nine() draws nothing for
        // an invalid image, so the captions still appear without the cap art.
        art::nine (g, isSelected ? pressed : raised, {cell.getX() - 1.5f, 1.5f, cw + 3.0f, ch + 3.0f}, 22);

        if (i == hover && !isSelected)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8)0x0A));
            g.fillRoundedRectangle (cell, 3.5f);
        }

        if (isSelected)
        {
            g.setColour (lit.withAlpha ((juce::uint8)0x14));
            g.fillRoundedRectangle (cell.reduced (1.5f), 3.5f);
            // A lit bar half as wide as the cap and centred on it. The translucent, larger copy is
            // painted first as its glow.
            const juce::Rectangle<float> bar (cell.getX() + 0.25f * cw, 6.0f, 0.5f * cw, 2.0f);
            g.setColour (lit.withAlpha ((juce::uint8)0x66));
            g.fillRoundedRectangle (bar.expanded (1.5f), 1.5f);
            g.setColour (lit);
            g.fillRoundedRectangle (bar, 1.0f);
        }

        const auto caption = labels[i];
        // The caption of the pressed cap sits 1.5 lower, so it appears to move down with the cap.
        const auto textArea = cell.withY (isSelected ? 4.5f : 3.0f);
        g.setFont (font);
        // A dark copy one unit lower, painted first, serves as the caption's shadow.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8)0x8C));
        g.drawText (caption, textArea.translated (0.0f, 1.0f), juce::Justification::centred, false);
        g.setColour (isSelected ? lit : (i == hover ? colours::text : colours::dim));
        g.drawText (caption, textArea, juce::Justification::centred, false);
    }

    // Drawn last so that the caps do not cover the mark.
    if (showsFocusMark())
    {
        juce::Path outline;
        outline.addRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 5.0f);
        paintFocusMark (g, outline, accent);
    }
}
} // namespace ui
