// The preset bar: arrows, the grouped preset menu, the edit mark and its recessed display.
#include "editor/PresetBar.h"

#include "ui/Compat.h"
#include "ui/Skin.h"

namespace presets
{
namespace
{
const juce::Colour kBody{0xFF0B0A09};
const juce::Colour kArrow{0xFFA69A87};
const juce::Colour kName{0xFFEEE2C9};
constexpr float kRecessInset = 28.0f; // image pixels; drawn at half size

// The recessed frame: nine pieces of the image over `b`, corners at half size.
void drawRecess (juce::Graphics& g, juce::Rectangle<float> b)
{
    auto image = ui::artImage ("recess2_png");
    if (!image.isValid() || g.getClipBounds().isEmpty())
        return;
    const float iw = (float)image.getWidth(), ih = (float)image.getHeight();
    const float sx[] = {0.0f, kRecessInset, iw - kRecessInset, iw};
    const float sy[] = {0.0f, kRecessInset, ih - kRecessInset, ih};
    const float half = kRecessInset / 2.0f;
    const float dx[] = {b.getX(), b.getX() + half, b.getRight() - half, b.getRight()};
    const float dy[] = {b.getY(), b.getY() + half, b.getBottom() - half, b.getBottom()};

    for (int row = 0; row < 3; ++row)
    {
        if (dy[row + 1] - dy[row] <= 0.0f)
            continue;
        for (int col = 0; col < 3; ++col)
        {
            const float dw = dx[col + 1] - dx[col];
            if ((col == 1 || col == 2) && dw <= 0.0f)
                continue;
            const juce::Rectangle<int> source ((int)sx[col], (int)sy[row], (int)(sx[col + 1] - sx[col]),
                                               (int)(sy[row + 1] - sy[row]));
            auto piece = image.getClippedImage (source);
            g.drawImageTransformed (piece,
                                    juce::AffineTransform::scale (dw / (float)source.getWidth(),
                                                                  (dy[row + 1] - dy[row]) / (float)source.getHeight())
                                        .translated (dx[col], dy[row]));
        }
    }
}
} // namespace

PresetBar::PresetBar (Bank& b, juce::Colour accentColour, std::function<void (int)> loader)
    : bank (&b), accent (accentColour), load (std::move (loader))
{
    setWantsKeyboardFocus (true);
    setTitle ("Preset");
    usualTooltip = "Starting points for vocals, bass, guitar, drums and more. Click for the list, or use the arrows.";
    setTooltip (usualTooltip);
    startTimer (kRefreshMs);
}

void PresetBar::setStatus (const juce::String& text, const juce::String& tooltip)
{
    setTooltip (text.isEmpty() ? usualTooltip : tooltip);
    if (text != status)
    {
        status = text;
        repaint();
    }
}

PresetBar::~PresetBar() { closeMenu(); }

void PresetBar::closeMenu()
{
    // Ends the menu's modal state with no result, as a click outside it would: the menu's
    // callback then runs with 0 and the framework deletes the window.
    if (auto* window = menuWindow.getComponent())
    {
        window->exitModalState (0);
        window->setVisible (false);
    }
    menuWindow = nullptr;
    menuOpen = false;
}

int PresetBar::currentInList() const
{
    const int c = bank->current();
    return c >= 0 && c < (int)bank->presets.size() ? c : -1;
}

void PresetBar::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void PresetBar::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void PresetBar::loadAndShow (int index)
{
    if (load != nullptr)
        load (index);
    else
        bank->load (index);
    edited = false;
    repaint();
}

juce::PopupMenu PresetBar::buildMenu (const Bank& bank)
{
    juce::PopupMenu menu;
    juce::String category;
    const int current = bank.current();
    for (size_t i = 0; i < bank.presets.size(); ++i)
    {
        const auto& preset = bank.presets[i];
        if (preset.category != category)
        {
            menu.addSectionHeader (preset.category.toUpperCase());
            category = preset.category;
        }
        menu.addItem ((int)i + 1, preset.name, true, (int)i == current);
    }
    return menu;
}

void PresetBar::mouseDown (const juce::MouseEvent& e)
{
    if (bank->presets.empty())
        return;
    const int x = e.getPosition().x;
    if (x <= kArrowZone)
        return step (-1);
    if (x > getWidth() - 30)
        return step (1);
    openMenu();
}

void PresetBar::step (int direction)
{
    const int n = (int)bank->presets.size();
    if (n == 0)
        return;
    const int c = currentInList();
    if (direction < 0)
        loadAndShow (c >= 0 ? (c + n - 1) % n : n - 1);
    else
        loadAndShow (c >= 0 ? (c + 1) % n : 0);
}

bool PresetBar::keyPressed (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;
    if (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::upKey))
        step (-1);
    else if (key.isKeyCode (juce::KeyPress::rightKey) || key.isKeyCode (juce::KeyPress::downKey))
        step (1);
    else if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey))
        openMenu();
    else
        return false;
    return true;
}

juce::String PresetBar::valueText() const
{
    const int c = currentInList();
    if (c < 0)
        return "No preset";
    const auto& preset = bank->presets[(size_t)c];
    return preset.category + ": " + preset.name + (edited ? ", edited" : "");
}

std::unique_ptr<juce::AccessibilityHandler> PresetBar::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::comboBox,
        juce::AccessibilityActions()
            .addAction (juce::AccessibilityActionType::press, [this] { openMenu(); })
            .addAction (juce::AccessibilityActionType::showMenu, [this] { openMenu(); }),
        juce::AccessibilityHandler::Interfaces{std::make_unique<ui::TextValue> ([this] { return valueText(); })});
}

void PresetBar::openMenu()
{
    if (bank->presets.empty())
        return;
    closeMenu();
    menuOpen = true;
    juce::Component::SafePointer<PresetBar> safe (this);
    auto& modal = *juce::ModalComponentManager::getInstance();
    const int modalBefore = modal.getNumModalComponents();
    const auto serial = ++menuSerial;
    buildMenu (*bank).showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()).withMaximumNumColumns (2),
        [safe, serial] (int result)
        {
            // A menu closed for a newer one reports after it opened.
            if (safe == nullptr || safe->menuSerial != serial)
                return;
            safe->menuOpen = false;
            safe->menuWindow = nullptr;
            if (result > 0)
                safe->loadAndShow (result - 1);
        });
    // The menu's window enters the modal state as it opens: it is the newest modal component.
    if (modal.getNumModalComponents() > modalBefore)
        menuWindow = modal.getModalComponent (0);
}

void PresetBar::timerCallback()
{
    if (menuOpen && !isShowing())
        closeMenu();
    const bool nowEdited = bank->isEdited();
    const int c = bank->current();
    if (nowEdited != edited || c != shownIndex)
    {
        edited = nowEdited;
        shownIndex = c;
        repaint();
    }
}

void PresetBar::paint (juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    const juce::Rectangle<float> b (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f));

    g.setColour (kBody);
    g.fillRoundedRectangle (b.reduced (2.0f), 6.0f);
    drawRecess (g, b);

    if (hover)
    {
        g.setColour (accent.withAlpha ((juce::uint8)0x80));
        g.drawRoundedRectangle (b.reduced (2.5f), 6.0f, 1.0f);
    }

    const float cy = h / 2.0f, cxL = 17.5f, cxR = w - 17.5f;
    juce::Path arrows;
    arrows.addTriangle (cxL + 2.7f, cy - 4.5f, cxL + 2.7f, cy + 4.5f, cxL - 3.6f, cy);
    arrows.addTriangle (cxR - 2.7f, cy - 4.5f, cxR - 2.7f, cy + 4.5f, cxR + 3.6f, cy);
    g.setColour (kArrow);
    g.fillPath (arrows);

    // A restored session may name a preset this list does not have: shown like no preset.
    const int c = currentInList();
    const bool known = c >= 0;
    const juce::String name = known ? bank->presets[(size_t)c].name.toUpperCase() : juce::String ("PRESETS");
    const juce::String category = known ? bank->presets[(size_t)c].category.toUpperCase() : juce::String();

    juce::Rectangle<float> text (30.5f, 0.5f, std::max (0.0f, w - 61.0f), std::max (0.0f, h - 1.0f));
    if (category.isNotEmpty() || status.isNotEmpty())
    {
        const float band = 0.42f * text.getHeight();
        g.setColour (accent.withAlpha ((juce::uint8)0xD9));
        g.setFont (ui::compat::fontOf (9.0f, true).withExtraKerningFactor (0.12f));
        g.drawText (status.isNotEmpty() ? status : category + (edited ? "  -  EDITED" : ""),
                    text.withHeight (band).withTrimmedTop (3.0f).withHeight (std::max (0.0f, band - 3.0f)),
                    juce::Justification::centred, true);
        text.removeFromTop (band);
    }
    g.setColour (known ? kName : kArrow);
    g.setFont (ui::compat::fontOf (13.0f, true).withExtraKerningFactor (0.08f));
    g.drawFittedText (name, text.toNearestInt(), juce::Justification::centred, 1, 0.8f);

    if (showsFocusMark())
    {
        juce::Path outline;
        outline.addRoundedRectangle (b.reduced (1.0f), 7.0f);
        ui::paintFocusMark (g, outline, accent);
    }
}
} // namespace presets
