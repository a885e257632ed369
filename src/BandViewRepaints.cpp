// The band view's refresh: what changed since the last one, and the smallest areas to repaint
// for it, each painted exactly as a full repaint would paint it.
#include "BandView.h"

#include "BandViewLayout.h"
#include "PartialRepaints.h"

#include <cmath>
#include <utility>

using namespace bandlayout;
using partialrepaint::differ;
using partialrepaint::differs;
using partialrepaint::textMargin;

BandView::Shown BandView::capture() const
{
    Shown s;
    s.width = getWidth();
    s.height = getHeight();
    const auto H = (float) s.height;

    for (int i = 0; i < numPoints; ++i)
    {
        const auto v = spectrum.bins[i];
        const auto u = v < spectrumFloorDb ? 0.0f : juce::jmin (v, spectrumCeilingDb) - spectrumFloorDb;
        s.curveY[(size_t) i] = H + (-H) * u / (spectrumCeilingDb - spectrumFloorDb);
    }

    for (int band = 0; band < numBands; ++band)
    {
        // Limited to the ranges the bars and texts show, so that values beyond them (a level far
        // below the bar's floor while the release still falls) change nothing that is drawn.
        s.levelDb[(size_t) band] =
            juce::jlimit (-60.0f, 0.0f, processor.bandLevelDb[band].load (std::memory_order_relaxed));
        s.gainDb[(size_t) band] =
            juce::jlimit (-gainBarRangeDb, gainBarRangeDb, processor.bandGainDb[band].load (std::memory_order_relaxed));
        s.on[(size_t) band] =
            processor.apvts.getRawParameterValue (DazuviVizirProcessor::bandId (band, paramid::on))->load() > 0.5f;
    }

    for (int index = 0; index < 2; ++index)
        s.crossoverHz[(size_t) index] = crossoverFrequency (index);

    return s;
}

bool BandView::sameBits (const Shown& a, const Shown& b)
{
    return a.width == b.width && a.height == b.height && a.on == b.on && ! differ (a.curveY, b.curveY)
           && ! differ (a.levelDb, b.levelDb) && ! differ (a.gainDb, b.gainDb)
           && ! differ (a.crossoverHz, b.crossoverHz);
}

void BandView::showCurrentValues() { shown = capture(); }

void BandView::repaintAll()
{
    showCurrentValues();
    repaint();
}

void BandView::refresh()
{
    const auto next = capture();

    // A new size, a band switched or a crossover moved by the host: everything is drawn anew.
    if (next.width != shown.width || next.height != shown.height || next.on != shown.on
        || differs (next.crossoverHz[0], shown.crossoverHz[0]) || differs (next.crossoverHz[1], shown.crossoverHz[1]))
    {
        shown = next;
        updateCrossoverHandles();
        repaint();
        return;
    }

    // Nothing that the view draws has changed (silence, once the analysis has decayed): nothing
    // is repainted.
    if (sameBits (next, shown))
        return;

    // Between the lane headers and the knob row the spectrum moves with each tick: from just above
    // its highest point (before or after) down to the knob row it is repainted whole, as one
    // rectangle that spans the width. Above that only the lanes' bars and gain texts can change;
    // each that did is repainted where it was and where it is. Where the spectrum reaches up to
    // the lane headers (band switches, names), everything from the top is repainted. In the knob
    // row only the spectrum changes, so only the stretches where it moved are repainted, with the
    // knobs they touch.
    const auto knobRowTop = getHeight() - knobRowHeight;
    auto highest = (float) getHeight();

    for (const auto* values : { &std::as_const (shown), &next })
        for (const auto y : values->curveY)
            highest = juce::jmin (highest, y);

    const auto top = highest - curveMargin > (float) lanesTop ? spectrumBandTop (highest, shown, next) : 0;
    repaint (0, top, getWidth(), knobRowTop - top);

    if (top > lanesTop)
        for (auto area : changedLaneAreas (shown, next))
            if (area.getY() < top)
                repaint (area);

    // The field for a typed crossover value, while it is open, is repainted whole.
    if (valueEditor.isVisible())
        repaint (valueEditor.getBounds());

    for (auto area : changedKnobRowAreas (shown, next))
    {
        for (const auto& row : knobs)
            for (const auto& knob : row)
                if (area.intersects (knob->getBounds()))
                    area = area.getUnion (knob->getBounds());

        repaint (area);
    }

    shown = next;
}

// The texts above the knob row that a repainted area must take whole, if it takes any of their
// pixels (a glyph cut by the edge of a repainted area comes out a level off): the lane names,
// the crossover labels and the gain texts, as shown before and after, each with the margin its
// glyphs may reach into.
std::vector<juce::Rectangle<int>> BandView::textAreas (const Shown& before, const Shown& after) const
{
    std::vector<juce::Rectangle<int>> texts;

    for (int band = 0; band < numBands; ++band)
    {
        texts.push_back (nameBounds (band));

        for (const auto* values : { &before, &after })
            texts.push_back (gainTextBounds (band, values->gainDb[(size_t) band]));
    }

    for (int index = 0; index < 2; ++index)
        for (const auto* values : { &before, &after })
            texts.push_back (crossoverLabelBounds (index, values->crossoverHz));

    for (const auto& line : gridLines)
        if (line.label != nullptr)
            texts.push_back (axisLabelBox (line.hz));

    for (auto& text : texts)
        text = text.expanded (textMargin);

    return texts;
}

// Widens `area` to take every text it touches whole (and what those then touch).
juce::Rectangle<int> BandView::withWholeTexts (juce::Rectangle<int> area,
                                               const std::vector<juce::Rectangle<int>>& texts)
{
    for (bool grown = true; grown;)
    {
        grown = false;

        for (const auto& text : texts)
            if (area.intersects (text) && ! area.contains (text))
            {
                area = area.getUnion (text);
                grown = true;
            }
    }

    return area;
}

int BandView::spectrumBandTop (float highest, const Shown& before, const Shown& after) const
{
    // Just above the spectrum's highest point, moved up past any text its edge would cut.
    const auto top = juce::jmax (lanesTop, (int) std::floor (highest - curveMargin));
    const auto band =
        withWholeTexts ({ 0, top, after.width, after.height - knobRowHeight - top }, textAreas (before, after));
    return juce::jmax (lanesTop, band.getY());
}

std::vector<juce::Rectangle<int>> BandView::changedLaneAreas (const Shown& before, const Shown& after) const
{
    const auto m = laneMetrics();
    const auto texts = textAreas (before, after);
    std::vector<juce::Rectangle<int>> areas;

    const auto levelBar = [&m] (int band, float levelDb) {
        const auto level = juce::jlimit (0.0f, 1.0f, (levelDb + 60.0f) / 60.0f);
        return level > 0.01f ? juce::Rectangle<float> ((float) band * m.L + 0.22f * m.L, m.yBottom - m.span * level,
                                                       5.0f, m.span * level)
                             : juce::Rectangle<float>();
    };

    for (int band = 0; band < numBands; ++band)
    {
        const auto b = (size_t) band;

        if (differs (before.levelDb[b], after.levelDb[b]))
            for (const auto* values : { &before, &after })
                if (const auto bar = levelBar (band, values->levelDb[b]); ! bar.isEmpty())
                    areas.push_back (withWholeTexts (partialrepaint::shapeArea (bar), texts));

        if (differs (before.gainDb[b], after.gainDb[b]))
            for (const auto* values : { &before, &after })
            {
                if (const auto bar = gainBarBounds (band, values->gainDb[b]); ! bar.isEmpty())
                    areas.push_back (withWholeTexts (partialrepaint::shapeArea (bar.expanded (3.0f)), texts));

                // The text, and the crossover lines' breaks around it.
                areas.push_back (
                    withWholeTexts (gainTextBounds (band, values->gainDb[b]).expanded (textMargin), texts));
            }
    }

    return areas;
}

std::vector<juce::Rectangle<int>> BandView::changedKnobRowAreas (const Shown& before, const Shown& after) const
{
    const auto W = (float) after.width;
    const auto H = (float) after.height;
    const auto knobRowTop = H - (float) knobRowHeight;
    constexpr int last = numPoints - 1;

    // A moved point changes the two lines of the spectrum that meet at it and the outline's
    // corners at it and at its neighbours; those corners end the outline's edges that reach on to
    // the next points. So the points from two before to two after a moved one bound what it
    // changes. At both ends the outline turns down the view's sides to the bottom corners.
    std::vector<juce::Range<float>> stretches;

    for (int i = 0; i <= last; ++i)
    {
        if (! differs (before.curveY[(size_t) i], after.curveY[(size_t) i]))
            continue;

        const int lo = juce::jmax (0, i - 2);
        const int hi = juce::jmin (last, i + 2);
        auto bottom = (lo == 0 || hi == last) ? H : 0.0f;

        for (int j = lo; j <= hi; ++j)
            bottom = juce::jmax (bottom, before.curveY[(size_t) j], after.curveY[(size_t) j]);

        if (bottom + curveMargin < knobRowTop)
            continue;

        const juce::Range<float> stretch ((float) lo * W / (float) last - curveMargin,
                                          (hi == last ? W : (float) hi * W / (float) last) + curveMargin);

        if (! stretches.empty() && stretches.back().getEnd() >= stretch.getStart())
            stretches.back() = stretches.back().getUnionWith (stretch);
        else
            stretches.push_back (stretch);
    }

    std::vector<juce::Rectangle<int>> areas;

    for (const auto& stretch : stretches)
    {
        const auto left = juce::jmax (0, (int) std::floor (stretch.getStart()));
        const auto right = juce::jmin (after.width, (int) std::ceil (stretch.getEnd()));
        areas.push_back ({ left, (int) knobRowTop, right - left, knobRowHeight });
    }

    return areas;
}
