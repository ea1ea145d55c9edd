# The guide's examples, one program per service (examples/NAME.cpp), for the
# outside project beside this file and for the Windows lanes, which build
# them as hosts of their own and run them under Wine.
set(ORBO_EXAMPLES
  aggregated_timers
  step_timers
  pointer_vector
  source_list
  sample_conversion
  dual_crc
  byte_shuffle
  multi_strings
  guid_text
  vector_dump
  guard_pages)
