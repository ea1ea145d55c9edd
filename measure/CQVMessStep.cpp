// Step timers: placeholder until the step timer lands.
