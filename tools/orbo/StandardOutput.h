// Flushing standard output with the reason of its first failed write kept,
// since a later flush that finds the stream's error flag set knows no reason.
#ifndef ORBO_STANDARDOUTPUT_H
#define ORBO_STANDARDOUTPUT_H

namespace orbo {

// fflush(stdout); false once any write to standard output has failed.
bool FlushStandardOutput();

// The errno of the first failed flush, or EIO when only the stream's error
// flag tells of a failure; 0 while every write succeeded.
int StandardOutputError();

}  // namespace orbo

#endif
