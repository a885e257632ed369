#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The processor's saved block and its two A/B slots. The block is one tree in the framework's
// binary tree format: a root of type "VCRoot" with the property "isB", the live parameter tree
// (type "DazuviVizir") as its first child and the stored snapshot, when there is one, as its
// second. A block is checked before it is parsed and every restored value is made safe for the
// parameter tree (SavedState.cpp says how); a block that is not a state changes nothing.
//
// The slots themselves are the processor's `otherSlot` and `isB`; this holds the operations on
// them and the lock they share. Save, restore, A/B and COPY take the lock, the audio thread never
// does: some hosts save from a worker thread while the editor's buttons swap or copy the slots on
// the message thread.
class SavedState
{
public:
    // The type of the live parameter tree, and so of both slots.
    static constexpr const char* liveTreeType = "DazuviVizir";

    SavedState (juce::AudioProcessorValueTreeState& live, juce::ValueTree& otherSlot, std::atomic<bool>& isB);

    // Appends the saved block to `destData`.
    void save (juce::MemoryBlock& destData);

    // Restores a saved block, or a bare live tree (which leaves the slots as they are).
    void restore (const void* data, int sizeInBytes);

    // True when restore() would restore the block (it ignores anything else).
    static bool isRestorable (const void* data, int sizeInBytes);

    // Swaps the live settings with the stored ones and flips `isB`.
    void toggleAB();

    // Stores a copy of the live settings as the snapshot.
    void copyToOtherSlot();

private:
    juce::AudioProcessorValueTreeState& live;
    juce::ValueTree& otherSlot;
    std::atomic<bool>& isB;
    juce::CriticalSection slotLock;

    JUCE_DECLARE_NON_COPYABLE (SavedState)
};
