// The first reason is the one worth reporting: later writes fail alike.
#include "StandardOutput.h"

#include <cerrno>
#include <cstdio>

namespace orbo {
namespace {

int g_firstError = 0;

}  // namespace

bool FlushStandardOutput() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (!flushed && g_firstError == 0) g_firstError = errno != 0 ? errno : EIO;
  return flushed && !std::ferror(stdout);
}

int StandardOutputError() {
  if (g_firstError == 0 && std::ferror(stdout)) return EIO;
  return g_firstError;
}

}  // namespace orbo
