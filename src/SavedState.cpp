#include "SavedState.h"

#include <cmath>
#include <limits>
#include <optional>

namespace
{
const juce::Identifier rootType ("VCRoot");
const juce::Identifier liveType (SavedState::liveTreeType);
const juce::Identifier isBKey ("isB");
const juce::Identifier idKey ("id");
const juce::Identifier valueKey ("value");

// Checks that a block holds one complete tree in the binary format that
// juce::ValueTree::writeToStream writes, before juce::ValueTree::readFromData parses it.
//
// readFromData trusts every count it reads: a handful of bytes can declare two billion
// properties (it then loops for minutes at the end of the data), a child count that it reserves
// room for up front (gigabytes), a two-gigabyte binary property (allocated before it is read) or
// an array of two billion elements, and nesting is limited only by the stack. This walk reads
// the same grammar with every count checked against the bytes that are really there, so that
// the parse that follows does work in proportion to the block's size. Bytes after the tree are
// allowed (the reader ignores them too); a tree cut short is not, since it would be restored
// only in part.
//
//   tree     := type:string numProps:count { name:string value:var } numChildren:count { tree }
//   string   := UTF-8 bytes up to and including a zero byte (a type or a name reads non-empty)
//   count    := OutputStream::writeCompressedInt: a size byte (bit 7 = negative, low bits =
//               number of little-endian bytes, at most 4) followed by those bytes
//   var      := numBytes:count, then if numBytes > 0: a marker byte and its payload
class TreeBlockChecker
{
public:
    TreeBlockChecker (const void* data, size_t numBytes) noexcept
        : bytes (static_cast<const juce::uint8*> (data)), size (numBytes)
    {}

    bool holdsOneTree() { return bytes != nullptr && readTree (0); }

    // Levels of nesting (trees and array values) in the tree that holdsOneTree accepted.
    int levelsUsed() const noexcept { return deepest + 1; }

    // Far deeper than any state this plug-in writes (three levels), and shallow enough for the
    // recursive parse, copy, comparison and destruction of a tree to stay well inside the stack.
    static constexpr int maxNesting = 64;

private:
    // Smallest encodings, used to bound counts by the bytes that remain.
    static constexpr size_t minTreeBytes = 4;     // "x\0", no properties, no children
    static constexpr size_t minPropertyBytes = 3; // "x\0" and an empty var
    static constexpr size_t minVarBytes = 1;

    size_t remaining() const noexcept { return size - pos; }

    // A type or a property name must be non-empty (the reader would stop at such a child, or
    // skip such a value and go on reading from a place this walk has not checked), and it must
    // be one that the writer gives back unchanged. The reader keeps a name's bytes as they are,
    // but the writer counts them again as UTF-8 characters and writes that many bytes: a name
    // that is not valid UTF-8 (an over-long form, or 0xC0 0x80, which reads as a zero) would be
    // written cut short and without its terminating zero, and that save would not restore.
    bool readName()
    {
        const auto start = pos;

        if (! readString())
            return false;

        const auto length = pos - start - 1;
        const auto* text = reinterpret_cast<const char*> (bytes + start);
        const juce::String name (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + length));
        return length > 0 && name.getNumBytesAsUTF8() == length;
    }

    bool readString() noexcept
    {
        while (pos < size)
            if (bytes[pos++] == 0)
                return true;

        return false;
    }

    // Mirrors InputStream::readCompressedInt, but refuses what that call would misread:
    // a size byte above 4, missing bytes and negative counts.
    bool readCount (juce::int64& result) noexcept
    {
        if (remaining() < 1)
            return false;

        const auto sizeByte = bytes[pos++];
        const auto numBytes = (size_t) (sizeByte & 0x7f);

        if (numBytes > 4 || remaining() < numBytes)
            return false;

        juce::uint32 value = 0;

        for (size_t i = 0; i < numBytes; ++i)
            value |= (juce::uint32) bytes[pos++] << (8 * i);

        if ((sizeByte & 0x80) != 0 && value != 0)
            return false;

        if (value > (juce::uint32) std::numeric_limits<int>::max())
            return false;

        result = (juce::int64) value;
        return true;
    }

    bool readCountOf (juce::int64& result, size_t minBytesEach) noexcept
    {
        return readCount (result) && (juce::uint64) result <= remaining() / minBytesEach;
    }

    bool skip (juce::int64 numBytes) noexcept
    {
        if (numBytes < 0 || (juce::uint64) numBytes > remaining())
            return false;

        pos += (size_t) numBytes;
        return true;
    }

    // Mirrors var::readFromStream: the payload size of the fixed-size types comes from the
    // marker, that of strings, binary data and unknown markers from numBytes.
    bool readVar (int depth)
    {
        juce::int64 numBytes = 0;

        if (! readCount (numBytes))
            return false;

        if (numBytes == 0)
            return true;

        if (remaining() < 1)
            return false;

        switch (bytes[pos++])
        {
            case 1: return skip (4); // int
            case 2:
            case 3: return true; // true, false
            case 4:
            case 6: return skip (8); // double, int64
            case 7:                  // array
            {
                juce::int64 numElements = 0;

                if (depth >= maxNesting || ! readCountOf (numElements, minVarBytes))
                    return false;

                deepest = juce::jmax (deepest, depth);

                for (juce::int64 i = 0; i < numElements; ++i)
                    if (! readVar (depth + 1))
                        return false;

                return true;
            }
            default: return skip (numBytes - 1); // string, binary, undefined, unknown
        }
    }

    bool readTree (int depth)
    {
        if (depth >= maxNesting || ! readName())
            return false;

        deepest = juce::jmax (deepest, depth);

        juce::int64 numProperties = 0;

        if (! readCountOf (numProperties, minPropertyBytes))
            return false;

        for (juce::int64 i = 0; i < numProperties; ++i)
            if (! readName() || ! readVar (depth + 1))
                return false;

        juce::int64 numChildren = 0;

        if (! readCountOf (numChildren, minTreeBytes))
            return false;

        for (juce::int64 i = 0; i < numChildren; ++i)
            if (! readTree (depth + 1))
                return false;

        return true;
    }

    const juce::uint8* bytes;
    size_t size;
    size_t pos = 0;
    int deepest = 0;
};

// A stored parameter value as a finite number, or nothing when it is none: NaN, an infinity,
// an array, binary data or a text that is not a number.
std::optional<double> finiteNumber (const juce::var& value)
{
    double number = 0.0;

    if (value.isInt() || value.isInt64() || value.isBool() || value.isDouble())
    {
        number = static_cast<double> (value);
    }
    else if (value.isString())
    {
        const auto text = value.toString().trim();

        if (text.isEmpty() || ! text.containsOnly ("0123456789.+-eE"))
            return std::nullopt;

        number = text.getDoubleValue();
    }
    else
    {
        return std::nullopt;
    }

    return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
}

// Prepares a restored parameter tree for replaceState. The parameter tree converts a stored
// "value" to float and hands it to the parameter unchecked: a NaN would become the parameter's
// value (and be reported to the host, and saved again), and a double beyond the float range
// overflows the conversion. A value that is not a finite number is removed, so the parameter
// takes its default as if the value were missing; a huge one is brought into float range, from
// where the parameter limits it to its own range. Children whose "id" names no parameter are
// left exactly as they are.
void sanitiseParameterValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
{
    constexpr auto largest = static_cast<double> (std::numeric_limits<float>::max());

    for (auto child : tree)
    {
        if (! child.hasProperty (valueKey) || apvts.getParameter (child[idKey].toString()) == nullptr)
            continue;

        const auto number = finiteNumber (child[valueKey]);

        if (! number.has_value())
            child.removeProperty (valueKey, nullptr);
        else if (std::abs (*number) > largest || child[valueKey].isString())
            child.setProperty (valueKey, juce::jlimit (-largest, largest, *number), nullptr);
    }
}

// A deep copy of a restored parameter tree, prepared for replaceState.
juce::ValueTree sanitisedCopy (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
{
    auto copy = tree.createCopy();
    sanitiseParameterValues (copy, apvts);
    return copy;
}
// The tree a saved block holds when setStateInformation would restore it, else an invalid tree:
// one checked tree of the root type, or a bare live tree.
juce::ValueTree restorableTree (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};

    TreeBlockChecker checker (data, (size_t) sizeInBytes);

    if (! checker.holdsOneTree())
        return {};

    auto tree = juce::ValueTree::readFromData (data, (size_t) sizeInBytes);

    // A bare tree is saved again one level down, inside a root: it must leave room for that
    // level, or its own save could not be restored.
    if (tree.hasType (liveType) && checker.levelsUsed() < TreeBlockChecker::maxNesting)
        return tree;

    return tree.hasType (rootType) ? tree : juce::ValueTree();
}
} // namespace

SavedState::SavedState (juce::AudioProcessorValueTreeState& liveState, juce::ValueTree& storedSlot,
                        std::atomic<bool>& bIsLive)
    : live (liveState), otherSlot (storedSlot), isB (bIsLive)
{}

void SavedState::save (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (slotLock);
    juce::ValueTree root (rootType);
    root.setProperty (isBKey, isB.load(), nullptr);
    root.appendChild (live.copyState(), nullptr);

    if (otherSlot.isValid())
        root.appendChild (otherSlot.createCopy(), nullptr);

    juce::MemoryOutputStream stream (destData, true);
    root.writeToStream (stream);
}

bool SavedState::isRestorable (const void* data, int sizeInBytes)
{
    return restorableTree (data, sizeInBytes).isValid();
}

void SavedState::restore (const void* data, int sizeInBytes)
{
    const auto tree = restorableTree (data, sizeInBytes);

    if (! tree.isValid())
        return;

    const juce::ScopedLock lock (slotLock);

    if (tree.hasType (liveType))
    {
        live.replaceState (sanitisedCopy (tree, live));
        return;
    }

    if (tree.getNumChildren() >= 1)
        live.replaceState (sanitisedCopy (tree.getChild (0), live));

    if (tree.getNumChildren() >= 2)
        otherSlot = sanitisedCopy (tree.getChild (1), live);
    else
        otherSlot = {};

    isB = static_cast<bool> (tree.getProperty (isBKey, false));
}

void SavedState::toggleAB()
{
    const juce::ScopedLock lock (slotLock);
    auto liveCopy = live.copyState();

    if (otherSlot.isValid())
        live.replaceState (otherSlot);

    otherSlot = liveCopy;
    isB = ! isB;
}

void SavedState::copyToOtherSlot()
{
    const juce::ScopedLock lock (slotLock);
    otherSlot = live.copyState();
}
