// The sections of orbo demo, one per service or pair of services. Each
// prints its heading, what the host does, and what the channel prints.
#ifndef ORBO_DEMO_H
#define ORBO_DEMO_H

namespace orbo {

// Prints a section heading.
void DemoHeading(const char* title);
// Burns a little processor time, so that the timers have something to measure.
void DemoWork(int rounds);

// Each gives true when the service behaved as the demo expects.
bool DemoAggregatedTimers();
bool DemoStepTimers();
bool DemoPointerVector();
bool DemoSourceList();
bool DemoVectorDump();
bool DemoDualCrc();
bool DemoSampleConversion();
bool DemoByteShuffle();
bool DemoMultiStrings();
bool DemoGuidText();
bool DemoGuardPages();

}  // namespace orbo

#endif
