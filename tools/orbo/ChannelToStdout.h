// Sends the debug-print channel's text to standard output, so that the
// channel's lines and the host's own lines come out in the order written.
#ifndef ORBO_CHANNELTOSTDOUT_H
#define ORBO_CHANNELTOSTDOUT_H

#include <cstdint>

namespace orbo {

// While it lives, every wPrintf text goes to standard output as UTF-8,
// exactly as formatted, its "\r\n" line ends included.
class ChannelToStdout {
 public:
  // Installs the sink.
  ChannelToStdout();
  // Flushes standard output and gives the channel back its default sink.
  ~ChannelToStdout();
  ChannelToStdout(const ChannelToStdout&) = delete;
  ChannelToStdout& operator=(const ChannelToStdout&) = delete;

  // How many texts the channel has handed to this sink so far, in the process.
  static uint32_t TextsWritten();
};

}  // namespace orbo

#endif
