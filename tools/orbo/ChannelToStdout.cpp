// The channel sink of orbo: UTF-8 on standard output, through stdio so that
// it stays in order with the host's own printf lines.
#include "ChannelToStdout.h"

#include <OrboDaredi/OrboDaredi.h>

#include <cstdio>
#include <string>

#include "StandardOutput.h"
#include "Utf16.h"

namespace orbo {
namespace {

uint32_t g_ulTexts = 0;

void WriteToStdout(void*, uint32_t, uint32_t, const QVWCHAR* text) {
  ++g_ulTexts;
  const std::string utf8 = ToUtf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

}  // namespace

ChannelToStdout::ChannelToStdout() { OssirU_SetSink(WriteToStdout, nullptr); }

uint32_t ChannelToStdout::TextsWritten() { return g_ulTexts; }

ChannelToStdout::~ChannelToStdout() {
  FlushStandardOutput();
  OssirU_SetSink(nullptr, nullptr);
}

}  // namespace orbo
