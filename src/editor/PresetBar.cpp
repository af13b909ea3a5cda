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
// The inset is cut from the image at 28 pixels but drawn 14 units wide, so each corner carries two
// image pixels per unit and stays sharp on a scaled-up panel.
constexpr float kRecessInset = 28.0f; // image pixels; drawn at half size

// The recessed frame: nine pieces of the image over `b`, corners at half size.
void drawRecess (juce::Graphics& g, juce::Rectangle<float> b)
{
    // Without a usable image nothing is drawn here, and the plain body that paint() has already
    // filled is what shows.
    auto image = ui::artImage ("recess2_png");
    if (!image.isValid() || g.getClipBounds().isEmpty())
        return;
    const float iw = (float)image.getWidth(), ih = (float)image.getHeight();
    // Source cuts are in image pixels, target cuts in component units. For a 200 x 40 bar `b` is
    // 0.5, 0.5, 199 x 39, so dx is 0.5, 14.5, 185.5, 199.5 and dy is 0.5, 14.5, 25.5, 39.5: the
    // corners stay 14 x 14 and only the pieces between them stretch.
    const float sx[] = {0.0f, kRecessInset, iw - kRecessInset, iw};
    const float sy[] = {0.0f, kRecessInset, ih - kRecessInset, ih};
    const float half = kRecessInset / 2.0f;
    const float dx[] = {b.getX(), b.getX() + half, b.getRight() - half, b.getRight()};
    const float dy[] = {b.getY(), b.getY() + half, b.getBottom() - half, b.getBottom()};

    for (int row = 0; row < 3; ++row)
    {
        // On a bar too low for two corner rows the middle row has no height left and is dropped,
        // so no piece is drawn flat or mirrored.
        if (dy[row + 1] - dy[row] <= 0.0f)
            continue;
        for (int col = 0; col < 3; ++col)
        {
            const float dw = dx[col + 1] - dx[col];
            if ((col == 1 || col == 2) && dw <= 0.0f)
                continue;
            const juce::Rectangle<int> source ((int)sx[col], (int)sy[row], (int)(sx[col + 1] - sx[col]),
                                               (int)(sy[row + 1] - sy[row]));
            // A clipped image refers to the pixels of the whole one, so cutting the pieces again
            // in each paint copies no picture data.
            auto piece = image.getClippedImage (source);
            // Scaling comes first, about the piece's own origin, and the move second; the other
            // way round the offset would be scaled too.
            g.drawImageTransformed (piece,
                                    juce::AffineTransform::scale (dw / (float)source.getWidth(),
                                                                  (dy[row + 1] - dy[row]) / (float)source.getHeight())
                                        .translated (dx[col], dy[row]));
        }
    }
}

const juce::String kTooltip = "Factory presets and your own. Click for the list, or use the arrows.";
// How long a notice stays. It is taken down by the refresh tick, so it can last up to about one
// kRefreshMs longer.
constexpr juce::uint32 kNoticeMs = 5000;
} // namespace

// The bank is kept by address and must outlive the bar. The hooks decide whether user presets are
// offered at all: without `user.load` the list of them stays empty and the menu has no actions.
PresetBar::PresetBar (Bank& b, juce::Colour accentColour, std::function<void (int)> loader, UserHooks user,
                      UserPresets userStore)
    : bank (&b), accent (accentColour), load (std::move (loader)), hooks (std::move (user)),
      store (std::move (userStore))
{
    setWantsKeyboardFocus (true);
    setTitle ("Preset");
    usualTooltip = kTooltip;
    setTooltip (usualTooltip);
    // The bar polls the bank instead of being told of changes, so a program change made by the
    // host shows up at the next tick.
    startTimer (kRefreshMs);
}

void PresetBar::setStatus (const juce::String& text, const juce::String& tooltip)
{
    // No status, again: the tooltip may be a notice's, which stays.
    if (text.isEmpty() && status.isEmpty())
        return;
    // The tooltip is set even when the text is the same, because a caller may change the
    // explanation alone; the repaint is saved for a new text.
    setTooltip (text.isEmpty() ? usualTooltip : tooltip);
    if (text != status)
    {
        status = text;
        repaint();
    }
}

PresetBar::~PresetBar()
{
    // The menu's callback can still arrive after the bar is gone. It holds a SafePointer, which
    // then reads null, and it does nothing.
    closeMenu();
    dialog.reset();
}

void PresetBar::closeMenu()
{
    // Ends the menu's modal state with no result, as a click outside it would: the menu's
    // callback then runs with 0 and the framework deletes the window.
    if (auto* window = menuWindow.getComponent())
    {
        window->exitModalState (0);
        // Hidden at once, because the window itself is deleted only later, when the modal manager
        // gets to it.
        window->setVisible (false);
    }
    menuWindow = nullptr;
    menuOpen = false;
}

int PresetBar::currentInList() const
{
    const int c = bank->current();
    // With 40 presets a stored index of 45 gives -1, so callers need to test only for >= 0 before
    // they index the list.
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
    // The mark is cleared right away instead of at the next tick, and a notice still showing gives
    // way to the preset just loaded.
    edited = false;
    notice.clear();
    setTooltip (kTooltip);
    repaint();
}

void PresetBar::loadUserAndShow (const UserPreset& preset)
{
    // A problem found while the folder was listed counts as the load's error, so a damaged file
    // never reaches the hook. On any error the function returns before `edited` is touched, and
    // the bar goes back to the earlier preset when the notice ends.
    auto error = preset.problem;
    if (error.isEmpty() && hooks.load != nullptr)
        error = hooks.load (preset);
    if (error.isNotEmpty())
    {
        // The bar has room for the reason alone, without the file's name and line.
        const auto prefix = preset.file.getFileName() + ":";
        // An error that starts with the file's name is cut after its first colon and space:
        // "my.txt:12: bad value" becomes "bad value". Other errors stay whole, and the tooltip
        // keeps the full text in both cases.
        const auto reason = error.startsWith (prefix) ? error.fromFirstOccurrenceOf (": ", false, false) : error;
        return showNotice ("CANNOT LOAD " + preset.name.toUpperCase(), reason, preset.key() + ": " + error);
    }
    edited = false;
    notice.clear();
    setTooltip (kTooltip);
    repaint();
}

// A newer notice replaces the one showing and starts the time again. `noticeUntil` means something
// only while `notice` is not empty.
void PresetBar::showNotice (const juce::String& headline, const juce::String& line, const juce::String& detail)
{
    notice = headline;
    noticeLine = line;
    noticeUntil = juce::Time::getMillisecondCounter() + kNoticeMs;
    setTooltip (detail);
    repaint();
}

std::vector<UserPreset> PresetBar::listUserPresets() const
{
    // The folder is read on each call, so the result is a snapshot. Indices into it hold for that
    // list only.
    return hooks.load != nullptr ? store.list (bank) : std::vector<UserPreset>{};
}

std::optional<UserPreset> PresetBar::currentUserPreset (const std::vector<UserPreset>& user) const
{
    // An empty key means that no user preset is current. A current preset whose file has left the
    // folder is not found either, so callers must handle nullopt even when the bank names a user
    // preset. The result is a copy and may outlive the list.
    const auto key = bank->currentUser();
    for (const auto& preset : user)
        if (key.isNotEmpty() && preset.key() == key)
            return preset;
    return std::nullopt;
}

juce::PopupMenu PresetBar::buildMenu (const Bank& bank, const std::vector<UserPreset>& user, bool withActions)
{
    juce::PopupMenu menu;
    juce::String category;
    const int current = bank.current();
    for (size_t i = 0; i < bank.presets.size(); ++i)
    {
        const auto& preset = bank.presets[i];
        // A header is added where the category changes from the item before, so the presets of a
        // category must stand next to each other in the bank or its header appears again.
        if (preset.category != category)
        {
            menu.addSectionHeader (preset.category.toUpperCase());
            category = preset.category;
        }
        // IDs start at 1 because the menu reports 0 when it is dismissed.
        menu.addItem ((int)i + 1, preset.name, true, (int)i == current);
    }

    const auto currentUser = bank.currentUser();
    for (size_t i = 0; i < user.size(); ++i)
    {
        const auto& preset = user[i];
        // The first user preset always gets a header. The `i == 0` test must come first, as it
        // keeps `i - 1` from wrapping below zero.
        if (i == 0 || preset.category != user[i - 1].category)
            menu.addSectionHeader (preset.category.isEmpty() ? juce::String ("USER") : preset.category.toUpperCase());
        // A file that cannot be loaded stays listed, marked; choosing it says why.
        menu.addItem (kUserItems + (int)i, preset.problem.isEmpty() ? preset.name : preset.name + "  (damaged)", true,
                      preset.key() == currentUser);
    }

    if (withActions)
    {
        // Rename and Delete act on the current user preset, so they are greyed out while a factory
        // preset or none is current.
        const bool onUser = currentUser.isNotEmpty();
        menu.addSeparator();
        // juce::String takes a plain char pointer as ASCII only; the ellipsis needs the explicit
        // UTF-8 wrapper.
        menu.addItem (saveAs, juce::CharPointer_UTF8 ("Save Preset As\u2026"));
        menu.addItem (renamePreset, juce::CharPointer_UTF8 ("Rename\u2026"), onUser);
        menu.addItem (deletePreset, juce::CharPointer_UTF8 ("Delete\u2026"), onUser);
        menu.addItem (showFolder, "Show Presets Folder");
    }
    return menu;
}

void PresetBar::choose (int result, const std::vector<UserPreset>& user)
{
    // With 40 factory presets, 3 loads index 2, 1003 loads user[2] and 5001 opens the save dialog;
    // 0 matches nothing. The ranges stay apart as long as there are at most 1000 factory and 4000
    // user presets.
    if (result >= 1 && result <= (int)bank->presets.size())
        loadAndShow (result - 1);
    else if (result >= kUserItems && result < kUserItems + (int)user.size())
        loadUserAndShow (user[(size_t)(result - kUserItems)]);
    else if (result >= saveAs && result <= showFolder)
        runAction (result, user);
}

void PresetBar::runAction (int action, const std::vector<UserPreset>& user)
{
    // Looked up again in the menu's list: if the current preset is not in it, Rename and Delete do
    // nothing.
    const auto current = currentUserPreset (user);
    if (action == saveAs)
        openSaveDialog();
    else if (action == renamePreset && current)
        openRenameDialog (*current);
    else if (action == deletePreset && current)
        openDeleteDialog (*current);
    else if (action == showFolder && !store.reveal())
        showNotice ("CANNOT OPEN THE FOLDER", store.folder.getFileName(), store.folder.getFullPathName());
}

void PresetBar::showDialog (std::unique_ptr<PresetDialog> newDialog)
{
    // The dialog lies over the bar's parent, so a bar that has not been added to one opens none.
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    // Storing the new dialog destroys one that is still open, so the bar has at most one. It is
    // stored before it is shown, and openDialog() finds it from then on.
    dialog = std::move (newDialog);
    dialog->showOver (*parent);
}

void PresetBar::openSaveDialog()
{
    const auto user = listUserPresets();
    const auto current = currentUserPreset (user);
    const int factory = currentInList();
    // The name field starts with the current user preset's name, else the factory preset's, else
    // empty. Only a user preset fills in its category; a copy of a factory preset starts without
    // one.
    const auto shownName = current        ? current->name
                           : factory >= 0 ? bank->presets[(size_t)factory].name
                                          : juce::String();
    const auto shownCategory = current ? current->category : juce::String();
    juce::Component::SafePointer<PresetBar> safe (this);
    showDialog (std::make_unique<PresetDialog> (
        "Save Preset As", "",
        std::vector<PresetDialog::Field>{{"Name", shownName}, {"Category (optional)", shownCategory}}, "Save", accent,
        [safe] (const juce::StringArray& texts, bool confirmed) -> PresetDialog::Outcome
        {
            using Kind = PresetDialog::Outcome::Kind;
            if (safe == nullptr || safe->hooks.settingsText == nullptr)
                return {};
            // The texts come in the order of the fields given above: name, then category.
            const auto name = texts[0].trim(), category = texts[1].trim();
            if (auto error = UserPresets::checkName (name); error.isNotEmpty())
                return {Kind::refused, error, {}};
            // The category is optional, so an empty one skips the name check; the prefix tells the
            // user which of the two fields was refused.
            if (auto error = category.isEmpty() ? juce::String() : UserPresets::checkName (category);
                error.isNotEmpty())
                return {Kind::refused, "Category: " + error, {}};
            // An existing file is only asked about while the save is unconfirmed. The confirmed
            // run repeats the checks above and then overwrites.
            if (!confirmed && safe->store.fileFor (category, name).exists())
                return {Kind::ask, "A preset named \"" + name + "\" exists. Replace it?", "Replace"};
            if (auto error = safe->store.save (category, name, safe->hooks.settingsText()); error.isNotEmpty())
                return {Kind::refused, error, {}};
            const UserPreset saved{category, name, safe->store.fileFor (category, name), {}};
            // The saved preset becomes the current one with the values in use as its loaded
            // values. This happens only after the file was written, so a failed save leaves the
            // bank and the edit mark alone.
            safe->bank->restoreUser (saved.key(), safe->bank->values());
            safe->edited = false;
            safe->repaint();
            return {};
        },
        [safe]
        {
            if (safe != nullptr)
                safe->dialog.reset();
        }));
}

void PresetBar::openRenameDialog (const UserPreset& preset)
{
    juce::Component::SafePointer<PresetBar> safe (this);
    // The confirm callback keeps its own copy of the preset, because the list it came from is gone
    // by the time the user answers.
    showDialog (std::make_unique<PresetDialog> (
        "Rename Preset", "", std::vector<PresetDialog::Field>{{"Name", preset.name}}, "Rename", accent,
        [safe, preset] (const juce::StringArray& texts, bool confirmed) -> PresetDialog::Outcome
        {
            using Kind = PresetDialog::Outcome::Kind;
            if (safe == nullptr)
                return {};
            const auto name = texts[0].trim();
            if (auto error = UserPresets::checkName (name); error.isNotEmpty())
                return {Kind::refused, error, {}};
            const auto target = safe->store.fileFor (preset.category, name);
            // Confirming the name unchanged gives the preset's own file as the target, which is no
            // clash and raises no question.
            if (!confirmed && target.exists() && target != preset.file)
                return {Kind::ask, "A preset named \"" + name + "\" exists. Replace it?", "Replace"};
            if (auto error = safe->store.rename (preset, name); error.isNotEmpty())
                return {Kind::refused, error, {}};
            // The key contains the name, so the bank has to follow the rename. The current preset
            // is tested again because the host may have changed it while the dialog was open.
            // Unlike saving, this passes on the values loaded earlier, so unsaved edits do not
            // become the preset's own.
            if (safe->bank->currentUser() == preset.key())
                safe->bank->restoreUser (UserPreset{preset.category, name, target, {}}.key(),
                                         safe->bank->loadedValues());
            safe->repaint();
            return {};
        },
        [safe]
        {
            if (safe != nullptr)
                safe->dialog.reset();
        }));
}

void PresetBar::openDeleteDialog (const UserPreset& preset)
{
    juce::Component::SafePointer<PresetBar> safe (this);
    showDialog (std::make_unique<PresetDialog> (
        "Delete Preset", "Delete \"" + preset.key() + "\"? Its file is removed; the settings stay as they are.",
        std::vector<PresetDialog::Field>{}, "Delete", accent,
        [safe, preset] (const juce::StringArray&, bool) -> PresetDialog::Outcome
        {
            if (safe == nullptr)
                return {};
            if (auto error = safe->store.remove (preset); error.isNotEmpty())
                return {PresetDialog::Outcome::Kind::refused, error, {}};
            // Only when the deleted preset is still the current one does the bank go to index -1,
            // no preset; another preset chosen meanwhile stays.
            if (safe->bank->currentUser() == preset.key())
                safe->bank->restore (-1);
            safe->repaint();
            return {};
        },
        [safe]
        {
            if (safe != nullptr)
                safe->dialog.reset();
        }));
}

void PresetBar::mouseDown (const juce::MouseEvent& e)
{
    if (bank->presets.empty())
        return;
    const int x = e.getPosition().x;
    // On a bar 200 wide, x from 0 to 29 steps back, 171 to 199 steps on and 30 to 170 opens the
    // menu.
    if (x <= kArrowZone)
        return step (-1);
    if (x > getWidth() - 30)
        return step (1);
    openMenu();
}

void PresetBar::step (int direction)
{
    // The factory presets, then the user presets that can be loaded, in menu order.
    std::vector<UserPreset> user;
    // Damaged files are left out, or each pass of the arrows would stop at them with a notice.
    // Positions in this list therefore differ from those in the menu's list.
    for (auto& preset : listUserPresets())
        if (preset.problem.isEmpty())
            user.push_back (std::move (preset));
    const int factory = (int)bank->presets.size();
    const int n = factory + (int)user.size();
    if (n == 0)
        return;
    int c = currentInList();
    // A user preset's position counts on from the factory ones and takes precedence over the
    // factory index.
    if (const auto key = bank->currentUser(); key.isNotEmpty())
        for (size_t i = 0; i < user.size(); ++i)
            if (user[i].key() == key)
                c = factory + (int)i;
    // With 10 factory and 3 user presets n is 13: forward from 12 wraps to 0, and back from 0
    // gives (0 + 13 - 1) % 13 = 12. Adding n keeps the remainder from going negative. With no
    // current preset, forward starts at the first and back at the last.
    const int next = direction < 0 ? (c >= 0 ? (c + n - 1) % n : n - 1) : (c >= 0 ? (c + 1) % n : 0);
    if (next < factory)
        loadAndShow (next);
    else
        loadUserAndShow (user[(size_t)(next - factory)]);
}

bool PresetBar::keyPressed (const juce::KeyPress& key)
{
    // Keys with a modifier are left to the parent components, so shortcuts still work while the
    // bar has the focus.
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
    // What the bar shows instead of the preset, a screen reader hears first.
    if (status.isNotEmpty())
        return status;
    if (notice.isNotEmpty())
        return notice + ": " + noticeLine;
    // The key "Vocals/Pop" reads "Vocals: Pop"; "Pop", with no category, reads "User: Pop". A user
    // preset goes before the factory index, as in paint().
    if (const auto key = bank->currentUser(); key.isNotEmpty())
    {
        const auto category = key.containsChar ('/') ? key.upToFirstOccurrenceOf ("/", false, false) : "User";
        return category + ": " + key.fromLastOccurrenceOf ("/", false, false) + (edited ? ", edited" : "");
    }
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
    // If menu 1 is closed to open menu 2, the callback of menu 1 runs later with serial 1, finds 2
    // and leaves, instead of marking the new menu as closed.
    const auto serial = ++menuSerial;
    // The folder is read as the menu opens: presets saved elsewhere since show up.
    auto user = listUserPresets();
    buildMenu (*bank, user, hooks.load != nullptr)
        .showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (this)
                            .withMinimumWidth (getWidth())
                            .withMaximumNumColumns (2),
                        [safe, serial, user] (int result)
                        {
                            // A menu closed for a newer one reports after it opened.
                            if (safe == nullptr || safe->menuSerial != serial)
                                return;
                            safe->menuOpen = false;
                            safe->menuWindow = nullptr;
                            if (result > 0)
                                safe->choose (result, user);
                        });
    // The menu's window enters the modal state as it opens: it is the newest modal component.
    if (modal.getNumModalComponents() > modalBefore)
        menuWindow = modal.getModalComponent (0);
}

void PresetBar::timerCallback()
{
    // The menu is a window of its own and would stay on the screen after the editor is hidden.
    if (menuOpen && !isShowing())
        closeMenu();
    const bool nowEdited = bank->isEdited();
    const int c = bank->current();
    const auto u = bank->currentUser();
    const bool noticeOver = notice.isNotEmpty() && juce::Time::getMillisecondCounter() >= noticeUntil;
    if (noticeOver)
    {
        notice.clear();
        setTooltip (kTooltip);
    }
    // `shownIndex` starts at -2, which differs from the -1 of no preset, so the first tick also
    // repaints a bar without one.
    if (nowEdited != edited || c != shownIndex || u != shownUser || noticeOver)
    {
        edited = nowEdited;
        shownIndex = c;
        shownUser = u;
        repaint();
    }
}

void PresetBar::paint (juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    const juce::Rectangle<float> b (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f));

    // The body is filled 2 units inside the frame, so its edge lies under the frame's border,
    // which is drawn over it.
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
    // Each tip points outwards: the left arrow runs from x 13.9 to 20.2, inside its click zone,
    // and the right one mirrors it.
    arrows.addTriangle (cxL + 2.7f, cy - 4.5f, cxL + 2.7f, cy + 4.5f, cxL - 3.6f, cy);
    arrows.addTriangle (cxR - 2.7f, cy - 4.5f, cxR - 2.7f, cy + 4.5f, cxR + 3.6f, cy);
    g.setColour (kArrow);
    g.fillPath (arrows);

    // A restored session may name a preset this list does not have: shown like no preset.
    const int c = currentInList();
    const auto userKey = bank->currentUser();
    const bool onUser = userKey.isNotEmpty();
    const bool known = c >= 0 || onUser;
    juce::String name ("PRESETS"), category;
    if (c >= 0)
    {
        name = bank->presets[(size_t)c].name.toUpperCase();
        category = bank->presets[(size_t)c].category.toUpperCase();
    }
    if (onUser)
    {
        name = userKey.fromLastOccurrenceOf ("/", false, false).toUpperCase();
        category = userKey.containsChar ('/') ? userKey.upToFirstOccurrenceOf ("/", false, false).toUpperCase()
                                              : juce::String ("USER");
    }
    // A notice replaces both lines. A status takes only the upper one, so with both set the status
    // stands above the notice's reason.
    if (notice.isNotEmpty())
    {
        category = notice;
        name = noticeLine.toUpperCase();
    }

    juce::Rectangle<float> text (30.5f, 0.5f, std::max (0.0f, w - 61.0f), std::max (0.0f, h - 1.0f));
    if (category.isNotEmpty() || status.isNotEmpty())
    {
        // On a bar 40 high the text area is 39 high: the upper line gets 16.38 of it, 3 of them
        // left free above, and the name is centred in the other 22.62. With nothing to show above,
        // the name has the full height.
        const float band = 0.42f * text.getHeight();
        g.setColour (accent.withAlpha ((juce::uint8)0xD9));
        g.setFont (ui::compat::fontOf (9.0f, true).withExtraKerningFactor (0.12f));
        // The edit mark belongs to the preset's category, so it is left off while a status or a
        // notice has the line.
        g.drawText (status.isNotEmpty() ? status : category + (edited && notice.isEmpty() ? "  -  EDITED" : ""),
                    text.withHeight (band).withTrimmedTop (3.0f).withHeight (std::max (0.0f, band - 3.0f)),
                    juce::Justification::centred, true);
        text.removeFromTop (band);
    }
    g.setColour (known ? kName : kArrow);
    g.setFont (ui::compat::fontOf (13.0f, true).withExtraKerningFactor (0.08f));
    // A long name is squeezed to no less than 80 % of its width before it is cut short with an
    // ellipsis.
    g.drawFittedText (name, text.toNearestInt(), juce::Justification::centred, 1, 0.8f);

    if (showsFocusMark())
    {
        juce::Path outline;
        outline.addRoundedRectangle (b.reduced (1.0f), 7.0f);
        ui::paintFocusMark (g, outline, accent);
    }
}
} // namespace presets
