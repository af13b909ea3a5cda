// rorad-gallery: renders the UI kit's components in their typical states on the face plate and
// writes one PNG per sheet (at 1x and 2x) for looking at them. Usage: rorad-gallery [FOLDER]
// (default: a "gallery" folder next to the executable).
#include "editor/VoxScope.h"
#include "processor/PluginProcessor.h"
#include "ui/UiKit.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
// A face-plate sheet that owns its components and writes short engraved notes under them.
class Sheet : public juce::Component
{
public:
    // `look`, when given, dresses the sheet and everything on it for the sheet's lifetime.
    Sheet (int w, int h, juce::LookAndFeel* look = nullptr)
    {
        // Set before the size, so that a layout triggered by the size already sees the look.
        setLookAndFeel (look);
        setSize (w, h);
    }
    // Runs before the members are destroyed, so the sheet no longer refers to the look while its
    // components go. The look itself belongs to the caller and must outlive the sheet.
    ~Sheet() override { setLookAndFeel (nullptr); }

    // Layers from back to front: the plate, the notes, then the optional painter. JUCE paints
    // child components after this method, so what the painter draws, such as section frames, lies
    // behind the knobs and meters.
    void paint (juce::Graphics& g) override
    {
        auto plate = ui::artImage ("rack_plate_png");
        art::tile (g, plate, getLocalBounds().toFloat(), {-137.0f, -61.0f});
        for (const auto& note : notes)
            ui::plateText (g, note.text, note.area, juce::Justification::centredTop, ui::engraved (9.0f, false, 0.05f),
                           ui::plateInkDim());
        if (painter)
            painter (g);
    }

    // Takes ownership and returns a reference that stays valid as long as the sheet, so callers
    // can go on to set levels or states. An empty note draws nothing.
    template <typename C> C& add (std::unique_ptr<C> c, juce::Rectangle<int> bounds, const juce::String& note = {})
    {
        // Taken before the pointer is moved into the list, after which c is empty.
        auto& ref = *c;
        // Parent first, so that the look and feel is in place when the component lays itself out.
        addAndMakeVisible (*c);
        c->setBounds (bounds);
        owned.push_back (std::move (c));
        // The note starts 4 pixels below the component, is 14 high and reaches 20 past either
        // side. For a knob at {20, 20, 87, 136} that is x 0, y 160, width 127, so a caption may be
        // wider than its component.
        if (note.isNotEmpty())
            notes.push_back (
                {note, bounds.withY (bounds.getBottom() + 4).withHeight (14).toFloat().expanded (20.0f, 0.0f)});
        return ref;
    }

    // For notes that do not belong under a single component, such as those beside a pair of
    // meters; the area is used as given.
    void addNote (const juce::String& text, juce::Rectangle<float> area) { notes.push_back ({text, area}); }

    // May stay empty. It is called at each paint, so twice per sheet when saving at both scales,
    // and should only draw.
    std::function<void (juce::Graphics&)> painter;

private:
    struct Note
    {
        juce::String text;
        juce::Rectangle<float> area;
    };
    // Destroyed while the Component base still exists, so each child can take itself off its
    // parent on the way out.
    std::vector<std::unique_ptr<juce::Component>> owned;
    std::vector<Note> notes;
};

// A toggle button drawn in a fixed state, whatever the mouse does.
class StaticToggle : public juce::ToggleButton
{
public:
    StaticToggle (const juce::String& caption, juce::Colour accent, bool on, bool hover, bool down)
        : juce::ToggleButton (caption), highlighted (hover), pressed (down)
    {
        setToggleState (on, juce::dontSendNotification);
        // The accent travels as the button's tick colour, the same route the plain toggle buttons
        // of the panel sheet use.
        setColour (juce::ToggleButton::tickColourId, accent);
    }

    // Ignores the mouse state JUCE passes in and hands the look the stored one, so hover and press
    // can be drawn without a mouse. The on state still comes from the button itself.
    void paintButton (juce::Graphics& g, bool, bool) override
    {
        getLookAndFeel().drawToggleButton (g, *this, highlighted, pressed);
    }

private:
    bool highlighted, pressed;
};

// Renders the sheet off screen, once per scale, and returns true only if both files were written.
// After a failed 1x file the 2x one is not written either, because the condition stops at the
// first false.
bool save (juce::Component& sheet, const juce::File& folder, const juce::String& name)
{
    bool ok = true;
    for (const int scale : {1, 2})
    {
        juce::Image image (juce::Image::ARGB, sheet.getWidth() * scale, sheet.getHeight() * scale, true);
        {
            // The inner scope ends the graphics context before the image is encoded, so that all
            // drawing has reached the pixels.
            juce::Graphics g (image);
            // Scaling the context instead of the finished image means text and shapes are drawn at
            // the higher resolution: a sheet of 860 x 420 becomes 1720 x 840 with real detail.
            g.addTransform (juce::AffineTransform::scale ((float)scale));
            sheet.paintEntireComponent (g, true);
        }
        const auto file = folder.getChildFile (name + (scale == 1 ? ".png" : "@2x.png"));
        // A FileOutputStream on an existing file continues at its end, so an old picture has to go
        // first or the new one would be appended to it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ok = ok && out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }
    // One line per sheet, naming the 1x file for both.
    std::cout << (ok ? "wrote " : "FAILED ") << folder.getChildFile (name + ".png").getFullPathName() << "\n";
    return ok;
}

// Takes the value in the parameter's own units, such as -18 for "target", and converts it to the 0
// to 1 range the host interface expects. The ID has to exist, as the result of the lookup is used
// unchecked.
void setParameter (VoxProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A processor per shown state, so that every knob can show its own value.
std::vector<std::unique_ptr<VoxProcessor>> processors;

// The reference survives later calls: when the vector grows it moves the pointers, not the
// processors. They live until main clears the list, and so outlast the sheets whose components
// refer to them.
VoxProcessor& freshProcessor()
{
    processors.push_back (std::make_unique<VoxProcessor>());
    return *processors.back();
}

bool knobsSheet (ui::DeviruLook& look, const juce::File& folder)
{
    Sheet sheet (860, 420, &look);
    struct Case
    {
        const char* id;
        const char* caption;
        juce::Colour accent;
        bool bipolar;
        float value;
        const char* note;
    };
    const Case row1[]{{"comp", "Amount", kComp, false, 0.0f, "unipolar 0"},
                      {"comp", "Amount", kComp, false, 25.0f, "unipolar 25%"},
                      {"comp", "Amount", kComp, false, 60.0f, "unipolar 60%"},
                      {"comp", "Amount", kComp, false, 100.0f, "unipolar 100%"},
                      {"body", "Body", ui::colours::creative, true, 0.0f, "bipolar centre"},
                      {"body", "Body", ui::colours::creative, true, 3.0f, "bipolar +3 dB"},
                      {"body", "Body", ui::colours::creative, true, -6.0f, "bipolar -6 dB"},
                      {"air", "Air", ui::colours::creative, true, 8.0f, "bipolar max"}};
    int x = 20;
    for (const auto& c : row1)
    {
        // Several knobs here show the same parameter, for instance "comp" at four values, which a
        // shared processor could not do. The value is set before the knob is made.
        auto& p = freshProcessor();
        setParameter (p, c.id, c.value);
        sheet.add (std::make_unique<ui::Knob> (p.parameters, c.id, c.caption, c.accent, c.bipolar), {x, 20, 87, 136},
                   c.note);
        // Knobs are 87 wide, which leaves 17 between them. The eighth starts at 748 and ends at
        // 835, inside the sheet's 860.
        x += 104;
    }

    // The editor's other knob sizes, and disabled knobs.
    x = 20;
    const Case row2[]{{"low_cut", "Low Cut", kAccent, false, 80.0f, "73 x 242"},
                      {"target", "Target", kRide, false, -18.0f, "72 x 240"},
                      {"warmth", "Warmth", ui::colours::fet, false, 15.0f, "52 x 233"},
                      {"output", "Output", ui::colours::master, true, 4.5f, "52 x 233 bipolar"},
                      {"ess", "Amount", kEss, false, 40.0f, "disabled"},
                      {"presence", "Presence", ui::colours::creative, true, 3.0f, "disabled bipolar"}};
    // Matched to row2 by index, so both lists need the same length and order. Only the sizes
    // count; the position is filled in below.
    const juce::Rectangle<int> sizes[]{{73, 242}, {72, 240}, {52, 233}, {52, 233}, {87, 136}, {87, 136}};
    int i = 0;
    for (const auto& c : row2)
    {
        auto& p = freshProcessor();
        setParameter (p, c.id, c.value);
        auto& knob = sheet.add (std::make_unique<ui::Knob> (p.parameters, c.id, c.caption, c.accent, c.bipolar),
                                sizes[i].withPosition (x, 176), c.note);
        // The note's text doubles as the switch: one that starts with "disabled" disables the
        // knob, so rewording a note in row2 can change what is shown.
        if (juce::String (c.note).startsWith ("disabled"))
            knob.setEnabled (false);
        x += sizes[i].getWidth() + 40;
        ++i;
    }
    // The compressor's big knob.
    {
        // Stands at a fixed x of 690, clear of the row before it, whose last knob starts at 556
        // and ends at 643.
        auto& p = freshProcessor();
        setParameter (p, "comp", 55.0f);
        sheet.add (std::make_unique<ui::Knob> (p.parameters, "comp", "Amount", kComp, false), {690, 176, 130, 206},
                   "130 x 206");
    }
    return save (sheet, folder, "knobs");
}

bool buttonsSheet (ui::DeviruLook& look, const juce::File& folder)
{
    Sheet sheet (1060, 270, &look);
    struct Case
    {
        bool on, hover, down;
        const char* note;
    };
    // Order of the flags: on, hover, down. The pressed state has hover set as well, since a mouse
    // that presses a button is also over it.
    const Case states[]{{false, false, false, "off"},
                        {true, false, false, "on"},
                        {false, true, false, "off, hover"},
                        {true, true, false, "on, hover"},
                        {false, true, true, "pressed"}};
    int y = 20;
    // One row per button, with the size it is shown at; the rectangles carry no position yet.
    const std::tuple<const char*, juce::Colour, juce::Rectangle<int>> kinds[]{
        {"Leveler", kRide, {202, 28}},
        {"Compare", ui::colours::compare, {160, 30}},
        {"Listen", kEss, {138, 28}},
        {"Gain Match", ui::colours::master, {170, 30}}};
    for (const auto& [text, accent, size] : kinds)
    {
        int x = 20;
        for (const auto& s : states)
        {
            // Only the top row, recognised by its y of 20, gets notes, as the states are the same
            // in each column. Changing the starting y means changing this test too.
            sheet.add (std::make_unique<StaticToggle> (text, accent, s.on, s.hover, s.down), size.withPosition (x, y),
                       y == 20 ? s.note : "");
            // The widest button is 202, which leaves 6 between columns; the fifth column starts at
            // 852 and ends at 1054 of 1060.
            x += 208;
        }
        y += 58;
    }
    return save (sheet, folder, "buttons");
}

bool switchesSheet (ui::DeviruLook& look, const juce::File& folder)
{
    Sheet sheet (660, 170, &look);
    int x = 20;
    for (const int value : {0, 1})
    {
        // A processor of its own for either position, so that the two switches can show different
        // choices of one parameter.
        auto& p = freshProcessor();
        setParameter (p, "steep", (float)value);
        sheet.add (std::make_unique<ui::Segmented> (*p.parameters.getParameter ("steep"),
                                                    juce::StringArray{"12 dB", "24 dB"}, kAccent),
                   {x, 20, 138, 26}, value == 0 ? "12 dB" : "24 dB");
        x += 160;
    }
    for (const int value : {0, 1})
    {
        auto& p = freshProcessor();
        setParameter (p, "style", (float)value);
        sheet.add (std::make_unique<ui::Segmented> (*p.parameters.getParameter ("style"),
                                                    juce::StringArray{"OPTO", "FET"}, kComp),
                   {x, 20, 130, 26}, value == 0 ? "Opto" : "FET");
        x += 150;
    }
    // Hover over the unselected segment, and a low switch with the small captions.
    {
        auto& p = freshProcessor();
        auto& s = sheet.add (std::make_unique<ui::Segmented> (*p.parameters.getParameter ("style"),
                                                              juce::StringArray{"OPTO", "FET"}, kComp),
                             {20, 90, 130, 26}, "hover on FET");
        const auto now = juce::Time::getCurrentTime();
        // Calls the handler directly with a made-up event, as nothing here is on screen for a real
        // mouse to reach. The point x 100 lies in the right half of the 130 wide switch, where FET
        // is. No button, click or drag is reported, so this is a plain hover.
        s.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {100.0f, 10.0f}, {}, 0.0f,
                                       0.0f, 0.0f, 0.0f, 0.0f, &s, &s, now, {100.0f, 10.0f}, now, 0, false));
    }
    {
        auto& p = freshProcessor();
        // Four pixels lower in height than its neighbours and placed 2 further down, so the centre
        // lines match: 92 + 11 and 90 + 13 are both 103.
        sheet.add (std::make_unique<ui::Segmented> (*p.parameters.getParameter ("steep"),
                                                    juce::StringArray{"12 dB", "24 dB"}, kAccent),
                   {180, 92, 138, 22}, "22 high");
    }
    {
        auto& p = freshProcessor();
        sheet.add (std::make_unique<ui::Segmented> (*p.parameters.getParameter ("steep"), juce::StringArray{}, kAccent),
                   {340, 90, 138, 26}, "no labels");
    }
    return save (sheet, folder, "switches");
}

bool metersSheet (ui::DeviruLook& look, const juce::File& folder)
{
    Sheet sheet (700, 320, &look);
    int x = 20;
    for (const float gr : {0.0f, 1.0f, 4.0f, 9.0f, 30.0f})
    {
        auto& m = sheet.add (std::make_unique<ui::GrMeter> (ui::colours::opto), {x, 20, 118, 34},
                             juce::String (gr, 0) + " dB GR");
        // No timer runs between creating the meter and painting it. Feeding the value sixty times
        // gives a reading that approaches its target in steps the chance to arrive.
        for (int i = 0; i < 60; ++i)
            m.setGainReduction (gr);
        x += 134;
    }
    int y = 90;
    for (const float level : {-60.0f, -30.0f, -12.0f, -3.0f, 3.0f})
    {
        auto& in = sheet.add (std::make_unique<ui::LevelMeter> ("IN"), {20, y, 152, 16});
        auto& out = sheet.add (std::make_unique<ui::LevelMeter> ("OUT"), {20, y + 19, 152, 16});
        in.setLevel (level);
        // The output is shown 4 dB below the input, so one row gives two readings: -3 on top comes
        // with -7 below, and 3 with -1.
        out.setLevel (level - 4.0f);
        // Placed to the right of the meters, which end at x 172, and level with the middle of the
        // pair.
        sheet.addNote (juce::String (level, 0) + " / " + juce::String (level - 4.0f, 0) + " dBFS",
                       {180.0f, (float)y + 12.0f, 110.0f, 14.0f});
        y += 44;
    }
    // Back to the top for a second column at x 320. The step of 40 holds the 16 high meter and its
    // note, which ends 34 below the meter's top.
    y = 90;
    for (const int width : {40, 60, 100})
    {
        auto& m =
            sheet.add (std::make_unique<ui::LevelMeter> ("OUT"), {320, y, width, 16}, juce::String (width) + " wide");
        m.setLevel (0.0f);
        y += 40;
    }
    return save (sheet, folder, "meters");
}

// About seven seconds of sung phrases, written as the processor would publish them: syllables
// with a slow swell, breaths in the gaps, sibilant spikes, the Leveler riding towards the target
// and the compressor catching the loud syllables.
void writeSyntheticHistory (VoxProcessor& p)
{
    // A fixed seed, so the curves come out the same on each run and pictures can be compared.
    juce::Random random (7);
    const double pi = juce::MathConstants<double>::pi;
    for (int k = 0; k < 360; ++k)
    {
        // Fifty entries per second, so the 360 entries span 7.2 seconds.
        const double t = k / 50.0;
        // Position in a cycle of 2.6 seconds: a breath from 0.1 to 0.35, singing from 0.45 to
        // 2.25, and near silence in between. The offset of 0.3 makes the history begin in the
        // middle of a breath.
        const double phrase = std::fmod (t + 0.3, 2.6);
        const bool singing = phrase > 0.45 && phrase < 2.25;
        const bool breathing = phrase > 0.1 && phrase < 0.35;
        // A raised sine at about 2.7 syllables per second, with a slow wobble in its phase to
        // break the regularity. The base stays within 0 to 1, which keeps the power defined; the
        // exponent of 0.6 lifts the middle, 0.5 becoming about 0.66.
        const double syllable = std::pow (0.5 + 0.5 * std::sin (t * 2 * pi * 2.7 + std::sin (t * 3.1)), 0.6);
        const double swell = 7.0 * std::sin (t * 0.55 * pi);
        float in;
        if (singing)
            in = (float)(-31.0 + swell + 14.0 * syllable + random.nextFloat() * 2.5);
        else if (breathing)
            in = (float)(-40.0 + random.nextFloat() * 4.0);
        else
            in = (float)(-66.0 + random.nextFloat() * 3.0);
        const float ride = singing ? (float)juce::jlimit (-9.0, 9.0, 0.7 * (-21.0 - swell - 7.0 + 4.0)) : 0.0f;
        // Takes off 0.6 dB for each dB the ridden level lies above -27, and nothing below it. An
        // input of -10 with a ride of -9 is at -19, 8 above, and gives 4.8 dB of reduction.
        const float comp = singing ? std::max (0.0f, (in + ride + 27.0f) * 0.6f) : 0.0f;
        // Spikes of 3 to 8 dB in the first 0.07 seconds of each 0.83, three or four entries long,
        // and only while singing.
        const float ess = (singing && std::fmod (t, 0.83) < 0.07) ? 3.0f + random.nextFloat() * 5.0f : 0.0f;
        const float breath = breathing ? 5.0f + random.nextFloat() * 3.0f : 0.0f;
        // While singing, the sum of the stages with 5 dB of make-up gain: -10 in, -9 ride and 4.8
        // compression without a spike give -18.8. Elsewhere only the breath reduction is taken
        // off.
        const float out = singing ? in + ride - comp + 5.0f - ess * 0.3f : in - breath;
        // Fills the ring from slot 100 on: entry 0 goes to 100, entry 259 to 359, entry 260 wraps
        // to 0 and the newest, 359, lands in 99.
        const int slot = (k + 100) % 360;
        p.historyIn[(size_t)slot] = in;
        p.historyOut[(size_t)slot] = out;
        p.historyLeveler[(size_t)slot] = ride;
        p.historyComp[(size_t)slot] = comp;
        p.historyDeEss[(size_t)slot] = ess;
        p.historyBreath[(size_t)slot] = breath;
    }
    // The slot after the newest entry, which is also the oldest. It has to equal the offset used
    // for the slots above, or the curve would be cut at the wrong place in time.
    p.historyWrite = 100;
    // The current readings are separate from the history and are set by hand; they are not taken
    // from its last entry.
    p.rorad.levelerGainDb = -2.4f;
    p.rorad.deEssGrDb = 3.1f;
    p.rorad.compGrDb = 5.6f;
    p.rorad.breathGrDb = 0.0f;
}

bool scopeSheet (ui::DeviruLook& look, const juce::File& folder)
{
    Sheet sheet (1252, 540, &look);
    auto& busy = freshProcessor();
    writeSyntheticHistory (busy);
    // Never processes audio or receives a history, so its scope shows the state right after
    // loading.
    auto& idle = freshProcessor();
    sheet.painter = [] (juce::Graphics& g) {
        // Frames the first scope only: the section spans x 56 to 1196 and y 14 to 240, the scope x
        // 70 to 1182 and y 58 to 228.
        ui::paintSection (g, {56, 14, 1140, 226}, "Voice", "The last 7 seconds", kAccent);
    };
    sheet.add (std::make_unique<VoxScope> (busy), {70, 58, 1112, 170});
    sheet.add (std::make_unique<VoxScope> (idle), {70, 270, 1112, 170}, "idle since start");
    sheet.add (std::make_unique<VoxScope> (busy), {70, 480, 300, 50}, "300 x 50");
    sheet.add (std::make_unique<VoxScope> (busy), {420, 470, 188, 60}, "188 wide");
    return save (sheet, folder, "scope");
}

// A corner of the panel as the editor composes it: slots, a preset frame and three sections.
bool panelSheet (ui::DeviruLook& look, const juce::File& folder)
{
    Sheet sheet (720, 430, &look);
    sheet.painter = [] (juce::Graphics& g)
    {
        for (const float y : {30.0f, 215.0f, 400.0f})
            ui::rackSlot (g, {18.0f, y});
        // The preset bar's frame: dark body, recess border at half size.
        const juce::Rectangle<float> bar (66.0f, 15.0f, 250.0f, 38.0f);
        // The body is inset 2.5 and the border drawn over it only 0.5, so the body's edge ends up
        // under the border.
        g.setColour (juce::Colour (0xFF0B0A09));
        g.fillRoundedRectangle (bar.reduced (2.5f), 6.0f);
        auto recess = ui::artImage ("recess2_png");
        art::nine (g, recess, bar.reduced (0.5f), 28);
        g.setColour (ui::colours::text);
        g.setFont (ui::uiFont (13.0f, true).withExtraKerningFactor (0.08f));
        // The name is centred in the lower 24 pixels of the bar; the category below gets a strip
        // of 13 starting 3 from the top.
        g.drawText ("CLEAN VOCAL", bar.withTrimmedTop (14.0f), juce::Justification::centred);
        g.setColour (kAccent.withAlpha ((juce::uint8)0xD9));
        g.setFont (ui::uiFont (9.0f, true).withExtraKerningFactor (0.12f));
        g.drawText ("VOCALS", bar.withTrimmedTop (3.0f).withHeight (13.0f), juce::Justification::centred);

        ui::paintSection (g, {56, 74, 166, 330}, "Clean", {}, kAccent);
        ui::paintSection (g, {232, 74, 150, 330}, "Comp", {}, kComp);
        ui::paintSection (g, {392, 74, 300, 330}, "Master", "Output stage", ui::colours::master);
    };
    // One processor for the whole panel, unlike the other sheets, so the controls show one common
    // setting. Parameters not set here, such as "low_cut", "steep" and "warmth", appear at their
    // defaults.
    auto& p = freshProcessor();
    setParameter (p, "breath", 45.0f);
    setParameter (p, "comp", 62.0f);
    setParameter (p, "mix", 80.0f);
    setParameter (p, "output", -3.0f);
    setParameter (p, "compare", 1.0f);
    sheet.add (std::make_unique<ui::Knob> (p.parameters, "low_cut", "Low Cut", kAccent, false), {66, 120, 73, 242});
    sheet.add (std::make_unique<ui::Knob> (p.parameters, "breath", "De-Breath", kBreath, false), {139, 120, 73, 242});
    sheet.add (std::make_unique<ui::Segmented> (*p.parameters.getParameter ("steep"),
                                                juce::StringArray{"12 dB", "24 dB"}, kAccent),
               {70, 366, 138, 26});
    sheet.add (
        std::make_unique<ui::Segmented> (*p.parameters.getParameter ("style"), juce::StringArray{"OPTO", "FET"}, kComp),
        {242, 120, 130, 26});
    sheet.add (std::make_unique<ui::Knob> (p.parameters, "comp", "Amount", kComp, false), {242, 150, 130, 206});
    auto& gr = sheet.add (std::make_unique<ui::GrMeter> (ui::colours::opto), {248, 358, 118, 34});
    for (int i = 0; i < 40; ++i)
        gr.setGainReduction (5.0f);
    auto& in = sheet.add (std::make_unique<ui::LevelMeter> ("IN"), {404, 120, 152, 16});
    auto& out = sheet.add (std::make_unique<ui::LevelMeter> ("OUT"), {404, 139, 152, 16});
    in.setLevel (-9.0f);
    out.setLevel (-4.0f);
    sheet.add (std::make_unique<ui::Knob> (p.parameters, "warmth", "Warmth", ui::colours::fet, false),
               {402, 159, 52, 233});
    sheet.add (std::make_unique<ui::Knob> (p.parameters, "mix", "Mix", ui::colours::master, false),
               {454, 159, 52, 233});
    sheet.add (std::make_unique<ui::Knob> (p.parameters, "output", "Output", ui::colours::master, true),
               {506, 159, 52, 233});
    // These toggles are not connected to the processor: their states are set by hand, so this one
    // has to be kept in step with the "compare" value above. They get their drawing from the
    // sheet's look.
    auto& compare = sheet.add (std::make_unique<juce::ToggleButton> ("Compare"), {330, 19, 160, 30});
    compare.setColour (juce::ToggleButton::tickColourId, ui::colours::compare);
    compare.setToggleState (true, juce::dontSendNotification);
    auto& match = sheet.add (std::make_unique<juce::ToggleButton> ("Gain Match"), {498, 19, 170, 30});
    match.setColour (juce::ToggleButton::tickColourId, ui::colours::master);
    auto& leveler = sheet.add (std::make_unique<juce::ToggleButton> ("Leveler"), {572, 364, 110, 28});
    leveler.setColour (juce::ToggleButton::tickColourId, kRide);
    leveler.setToggleState (true, juce::dontSendNotification);
    return save (sheet, folder, "panel");
}

// The images at their own size, on the plate and on a dark ground.
bool artSheet (const juce::File& folder)
{
    // Needs no look, as it has no components; the painter draws everything.
    Sheet sheet (1290, 700);
    sheet.painter = [] (juce::Graphics& g)
    {
        g.setColour (juce::Colour (0xFF1C1C1E));
        // Covers the lower half, so the same row can be drawn twice, at y 15 on the plate and at y
        // 365 on the dark ground, where soft edges and glows read differently.
        g.fillRect (0, 350, 1290, 350);
        for (const int ground : {0, 350})
        {
            int x = 10;
            for (const char* name : {"rack_knob_png", "button_up_png", "button_down_png", "recess2_png", "lamp_off_png",
                                     "lamp_glow_png", "screw_png"})
            {
                const auto image = ui::artImage (name);
                g.drawImageAt (image, x, ground + 15);
                // Advances by the image's own width, so a picture of another size moves its
                // neighbours instead of covering them.
                x += image.getWidth() + 10;
            }
        }
    };
    return save (sheet, folder, "art");
}
} // namespace

int main (int argc, char** argv)
{
    // Has to come first and last until the end of main, because components, fonts and processors
    // need JUCE running.
    juce::ScopedJuceInitialiser_GUI juce;

    CLI::App app {"Renders every component of the KOBAR Dazov Rorad UI kit in its typical states on the face plate, "
                  "one PNG per sheet at 1x and 2x.",
                  "rorad-gallery"};
    app.set_version_flag ("--version", "rorad-gallery " JucePlugin_VersionString);
    std::string folderName;
    app.add_option ("FOLDER", folderName, "Folder for the PNG files, created if missing; default: \"gallery\" beside "
                                          "this program");
    // Leaves main from here on a bad argument and also for the help and version flags, before a
    // folder is created.
    CLI11_PARSE (app, argc, argv);

    // A relative name is resolved against the working directory, an absolute one is taken as it
    // is. The default depends on where the program lies, not on where it is called from.
    const auto folder = folderName.empty() ? juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                                 .getParentDirectory()
                                                 .getChildFile ("gallery")
                                           : juce::File::getCurrentWorkingDirectory().getChildFile (folderName);
    // A folder that already exists counts as success.
    if (!folder.createDirectory())
    {
        std::cerr << "rorad-gallery: cannot create the folder \"" << folder.getFullPathName() << "\"" << std::endl;
        return 1;
    }
    ui::installRackSkin();
    bool ok = true;
    {
        // Lives in a block of its own: it outlasts the sheets, which are local to the functions
        // called here, and is gone before JUCE shuts down.
        ui::DeviruLook look;
        // With &= each sheet is still rendered after an earlier one failed, and a single failure
        // is enough for exit code 1.
        ok &= knobsSheet (look, folder);
        ok &= buttonsSheet (look, folder);
        ok &= switchesSheet (look, folder);
        ok &= metersSheet (look, folder);
        ok &= scopeSheet (look, folder);
        ok &= panelSheet (look, folder);
        ok &= artSheet (folder);
    }
    // The list is a global and would otherwise be destroyed after main, when JUCE has already shut
    // down. By now the sheets are gone, so no knob or scope still refers to a processor.
    processors.clear();
    return ok ? 0 : 1;
}
