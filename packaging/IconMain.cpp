// vozuzi_icon OUT.png SIZE: draws the application icon from the editor's own logo (the turning
// arcs and the hot core in the header's left corner), so that the icon never drifts from what
// the plug-in's window shows. Runs without a display; the packaging script calls it at build
// time.

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "Snapshot.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "Usage: vozuzi_icon OUT.png SIZE\n";
        return 2;
    }

    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const int size = juce::String (argv[2]).getIntValue();

    if (size < 16 || size > 1024)
    {
        std::cerr << "SIZE must be 16 to 1024 pixels\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;

    DazuviVizirProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    juce::Image icon;
    {
        DazuviVizirEditor editor (processor);
        editor.setSize (DazuviVizirEditor::defaultWidth, DazuviVizirEditor::defaultHeight);

        // The logo is centred 30 pixels from the left edge, halfway down the 48-pixel header;
        // the wordmark starts 22 pixels right of that centre. A 42-pixel square around the
        // centre, drawn at the icon's scale.
        constexpr int logoBox = 42;
        const juce::Rectangle<int> area (30 - logoBox / 2, 24 - logoBox / 2, logoBox, logoBox);
        icon = editor.createComponentSnapshot (area, true, (float) size / (float) logoBox);
    }

    processor.releaseResources();

    if (! icon.isValid() || icon.getWidth() != size || icon.getHeight() != size)
    {
        std::cerr << "the logo was drawn at the wrong size\n";
        return 1;
    }

    if (! snapshot::writePng (icon, out))
    {
        std::cerr << "cannot write " << out.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
