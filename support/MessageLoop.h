#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own step of its message loop (on Linux and Windows): delivers one pending message of the
// thread's queue, and returns false when none was waiting. Tests run no loop, so they dispatch
// queued messages (button clicks, async updates, timers) with it, as a host's loop would.
#if JUCE_MAJOR_VERSION >= 8
namespace detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
using detail::dispatchNextMessageOnSystemQueue; // moved into juce::detail in JUCE 8
#else
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
#endif
} // namespace juce

namespace messageloop
{
// Delivers what is waiting for the message thread, at most `limit` messages.
inline void deliverPending (int limit)
{
    for (int i = 0; i < limit && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {}
}
} // namespace messageloop
