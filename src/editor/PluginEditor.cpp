// The plug-in window: construction, layout, the 33 ms status tick and the rack panel painting.
#include "editor/PluginEditor.h"

namespace
{
constexpr int kHeaderHeight = 68, kSideMargin = 56, kTitleBand = 46;
constexpr float kDimmedAlpha = 0.4f;

std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attach (VoxProcessor& p, const char* id, juce::Button& b)
{
    return std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.parameters, id, b);
}

juce::RangedAudioParameter& parameter (VoxProcessor& p, const char* id) { return *p.parameters.getParameter (id); }

// Places a control of fixed size centred horizontally in a slot of the header row.
void placeInSlot (juce::Component& c, juce::Rectangle<int> slot, int width, int height, int headerHeight)
{
    c.setBounds (slot.getX() + (slot.getWidth() - width) / 2, 4 + (headerHeight - height) / 2, width, height);
}

// Splits a row into three columns: a third, at most another third, and the rest.
void threeColumns (juce::Rectangle<int> row, juce::Component& a, juce::Component& b, juce::Component& c)
{
    const int third = row.getWidth() / 3;
    a.setBounds (row.removeFromLeft (third));
    b.setBounds (row.removeFromLeft (std::min (row.getWidth(), third)));
    c.setBounds (row);
}

// The area inside a section below its title band.
juce::Rectangle<int> inner (juce::Rectangle<int> section)
{
    return section.withTrimmedLeft (10).withTrimmedRight (10).withTrimmedTop (kTitleBand).withTrimmedBottom (12);
}

// Sets a caption, repainting the button only when it changes.
void caption (juce::Button& b, const juce::String& text)
{
    if (b.getButtonText() != text)
        b.setButtonText (text);
}
} // namespace

// The processor's editor lives here, so that the processor knows nothing of the window.
juce::AudioProcessorEditor* VoxProcessor::createEditor() { return new VoxEditor (*this); }

VoxEditor::VoxEditor (VoxProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      compareAttachment (attach (p, "compare", compareButton)),
      gainMatchAttachment (attach (p, "gain_match", gainMatchButton)),
      scope (p),
      lowCutKnob (p.parameters, "low_cut", "Low Cut", kAccent, false),
      breathKnob (p.parameters, "breath", "De-Breath", kBreath, false),
      steepSwitch (parameter (p, "steep"), { "12 dB", "24 dB" }, kAccent),
      levelerAttachment (attach (p, "level_on", levelerButton)),
      targetKnob (p.parameters, "target", "Target", kRide, false),
      rangeKnob (p.parameters, "range", "Range", kRide, false),
      speedKnob (p.parameters, "speed", "Speed", kRide, false),
      essFreqKnob (p.parameters, "ess_freq", "Freq", kEss, false),
      essKnob (p.parameters, "ess", "Amount", kEss, false),
      listenAttachment (attach (p, "ess_listen", listenButton)),
      styleSwitch (parameter (p, "style"), { "OPTO", "FET" }, kComp),
      compKnob (p.parameters, "comp", "Amount", kComp, false),
      grMeter (ui::colours::opto),
      bodyKnob (p.parameters, "body", "Body", ui::colours::creative, true),
      mudKnob (p.parameters, "mud", "Mud", ui::colours::creative, false),
      presenceKnob (p.parameters, "presence", "Presence", ui::colours::creative, true),
      airKnob (p.parameters, "air", "Air", ui::colours::creative, true),
      warmthKnob (p.parameters, "warmth", "Warmth", ui::colours::fet, false),
      mixKnob (p.parameters, "mix", "Mix", ui::colours::master, false),
      outputKnob (p.parameters, "output", "Output", ui::colours::master, true),
      inMeter ("IN"),
      outMeter ("OUT")
{
    ui::installRackSkin();
    setLookAndFeel (&look);

    presetBar = std::make_unique<presets::PresetBar> (p.bank, kAccent);
    addAndMakeVisible (*presetBar);

    compareButton.setColour (juce::ToggleButton::tickColourId, ui::colours::compare);
    gainMatchButton.setColour (juce::ToggleButton::tickColourId, ui::colours::master);
    levelerButton.setColour (juce::ToggleButton::tickColourId, kRide);
    listenButton.setColour (juce::ToggleButton::tickColourId, kEss);

    compareButton.setTooltip ("Hear the untouched vocal");
    gainMatchButton.setTooltip ("Keep the output as loud as the input");
    lowCutKnob.slider.setTooltip ("Removes rumble and pops below this frequency");
    breathKnob.slider.setTooltip ("Turns down breaths between phrases (quiet, airy moments well below the singing)");
    levelerButton.setTooltip ("Rides the vocal toward a steady level, like a hand on the fader");
    targetKnob.slider.setTooltip ("The average level the leveler aims for");
    rangeKnob.slider.setTooltip ("The most it will turn the vocal up or down");
    speedKnob.slider.setTooltip ("How quickly it rides: slow = gentle, fast = tight");
    essFreqKnob.slider.setTooltip ("Where the harsh S sounds are (usually 5-8 kHz)");
    essKnob.slider.setTooltip ("How much the S sounds are turned down");
    listenButton.setTooltip ("Hear only what the de-esser is removing, to tune the frequency");
    compKnob.slider.setTooltip ("How much compression. OPTO = smooth and even, FET = punchy and forward");
    bodyKnob.slider.setTooltip ("Warmth and chest around 180 Hz");
    mudKnob.slider.setTooltip ("Cuts boxiness around 380 Hz");
    presenceKnob.slider.setTooltip ("Clarity and forwardness around 4 kHz");
    airKnob.slider.setTooltip ("Sparkle and breathiness above 12 kHz");
    warmthKnob.slider.setTooltip ("Tape-style saturation for thickness");

    for (auto* c : std::initializer_list<juce::Component*> {
             &compareButton, &gainMatchButton, &scope, &lowCutKnob, &breathKnob, &steepSwitch, &levelerButton,
             &targetKnob, &rangeKnob, &speedKnob, &essFreqKnob, &essKnob, &listenButton, &styleSwitch, &compKnob,
             &grMeter, &bodyKnob, &mudKnob, &presenceKnob, &airKnob, &warmthKnob, &mixKnob, &outputKnob, &inMeter,
             &outMeter })
        addAndMakeVisible (c);

    setSize (kWidth, kHeight);
    startTimer (kTickMs);
}

VoxEditor::~VoxEditor()
{
    presetBar->closeMenu();
    stopTimer();
    setLookAndFeel (nullptr);
}

void VoxEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    const int hb = std::min (h, kHeaderHeight);

    juce::Rectangle<int> header (66, 0, std::max (w - 132, 0), hb);
    placeInSlot (gainMatchButton, header.removeFromRight (170), 170, 30, hb);
    header.removeFromRight (8);
    placeInSlot (compareButton, header.removeFromRight (160), 160, 30, hb);
    header.removeFromRight (16);
    placeInSlot (*presetBar, header.removeFromRight (250), 250, 38, hb);

    juce::Rectangle<int> content (kSideMargin, hb + 6, std::max (w - 2 * kSideMargin, 0), std::max (h - hb - 24, 0));
    voiceArea = content.removeFromTop (226);
    content.removeFromTop (12);
    cleanArea = content.removeFromLeft (166);
    content.removeFromLeft (10);
    levelArea = content.removeFromLeft (238);
    content.removeFromLeft (10);
    deEssArea = content.removeFromLeft (166);
    content.removeFromLeft (10);
    compArea = content.removeFromLeft (150);
    content.removeFromLeft (10);
    masterArea = content.removeFromRight (176);
    content.removeFromRight (10);
    toneArea = content;

    scope.setBounds (voiceArea.withTrimmedLeft (14).withTrimmedRight (14).withTrimmedTop (44).withTrimmedBottom (12));

    auto clean = inner (cleanArea);
    steepSwitch.setBounds (clean.removeFromBottom (26).reduced (4, 0));
    clean.removeFromBottom (4);
    lowCutKnob.setBounds (clean.removeFromLeft (clean.getWidth() / 2));
    breathKnob.setBounds (clean);

    auto level = inner (levelArea);
    levelerButton.setBounds (level.removeFromBottom (28).reduced (8, 0));
    level.removeFromBottom (4);
    threeColumns (level, targetKnob, rangeKnob, speedKnob);

    auto deEss = inner (deEssArea);
    listenButton.setBounds (deEss.removeFromBottom (28).reduced (4, 0));
    deEss.removeFromBottom (4);
    essFreqKnob.setBounds (deEss.removeFromLeft (deEss.getWidth() / 2));
    essKnob.setBounds (deEss);

    auto comp = inner (compArea);
    styleSwitch.setBounds (comp.removeFromTop (26));
    comp.removeFromTop (4);
    grMeter.setBounds (comp.removeFromBottom (34).reduced (6, 0));
    comp.removeFromBottom (2);
    compKnob.setBounds (comp);

    auto tone = inner (toneArea);
    auto top = tone.removeFromTop (tone.getHeight() / 2);
    const int half = top.getWidth() / 2;
    bodyKnob.setBounds (top.removeFromLeft (half));
    mudKnob.setBounds (top);
    presenceKnob.setBounds (tone.removeFromLeft (half));
    airKnob.setBounds (tone);

    auto master = inner (masterArea);
    inMeter.setBounds (master.removeFromTop (16).reduced (2, 0));
    master.removeFromTop (3);
    outMeter.setBounds (master.removeFromTop (16).reduced (2, 0));
    master.removeFromTop (4);
    threeColumns (master, warmthKnob, mixKnob, outputKnob);
}

void VoxEditor::timerCallback()
{
    scope.repaint();
    grMeter.setGainReduction (processorRef.rorad.compGrDb.load());
    inMeter.setLevel (processorRef.inputPeakDb.load());
    outMeter.setLevel (processorRef.outputPeakDb.load());

    caption (compareButton, compareButton.getToggleState() ? "HEARING DRY" : "COMPARE");
    if (gainMatchButton.getToggleState())
    {
        const double db = processorRef.gainMatchDb.load();
        caption (gainMatchButton, "MATCH " + juce::String (db >= 0.0 ? "+" : "") + juce::String (db, 1) + " dB");
    }
    else
    {
        caption (gainMatchButton, "GAIN MATCH");
    }

    const float alpha = levelerButton.getToggleState() ? 1.0f : kDimmedAlpha;
    for (auto* knob : { &targetKnob, &rangeKnob, &speedKnob })
        if (knob->getAlpha() != alpha)
            knob->setAlpha (alpha);

    caption (listenButton, listenButton.getToggleState() ? "LISTENING" : "LISTEN");
}

void VoxEditor::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    auto plate = ui::artImage ("rack_plate_png");
    art::tile (g, plate, { 0.0f, 0.0f, w, h }, { -137.0f, -61.0f });

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x1A), 0.0f, 0.0f,
                                             juce::Colours::black.withAlpha ((juce::uint8) 0x29), 0.3f * w, h, false));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, h));

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xB2));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, 1.5f));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8C));
    g.fillRect (juce::Rectangle<float> (0.0f, h - 2.0f, w, 2.0f));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 1.0f, h));
    g.fillRect (juce::Rectangle<float> (w - 1.0f, 0.0f, 1.0f, h));

    constexpr int kMiddleSlotsFromHeight = 641;
    for (float x : { 18.0f, w - 18.0f })
    {
        ui::rackSlot (g, { x, 30.0f });
        ui::rackSlot (g, { x, h - 30.0f });
        if (getHeight() >= kMiddleSlotsFromHeight)
            ui::rackSlot (g, { x, h / 2.0f });
    }

    const float a = std::max (w - 72.0f, 60.0f) - 60.0f;
    const auto nameFont = ui::engraved (28.0f, true, 0.14f);
    ui::plateText (g, "KOBAR", { 66.0f, 10.0f, a, 32.0f }, juce::Justification::bottomLeft, nameFont, ui::plateInk());
    const float offset = std::ceil (ui::compat::stringWidth (nameFont, "KOBAR")) + 14.0f;
    ui::plateText (g, juce::String ("Dazov Rorad").toUpperCase(), { 66.0f + offset, 10.0f, std::max (a + 66.0f - (66.0f + offset), 0.0f), 30.0f },
                   juce::Justification::bottomLeft, ui::engraved (17.0f, true, 0.42f), ui::skinStore().inkAccent);
    ui::plateText (g, juce::String ("lead vocal chain").toUpperCase(), { 66.0f, 46.0f, a, 14.0f },
                   juce::Justification::centredLeft, ui::engraved (9.5f, true, 0.3f), ui::plateInkDim());

    ui::paintSection (g, voiceArea, "VOICE", "the last 7 seconds", kAccent);
    ui::paintSection (g, cleanArea, "CLEAN", {}, kAccent);
    ui::paintSection (g, levelArea, "LEVEL", {}, kRide);
    ui::paintSection (g, deEssArea, "DE-ESS", {}, kEss);
    ui::paintSection (g, compArea, "COMP", {}, kComp);
    ui::paintSection (g, toneArea, "TONE", {}, ui::colours::creative);
    ui::paintSection (g, masterArea, "MASTER", {}, ui::colours::master);
}
