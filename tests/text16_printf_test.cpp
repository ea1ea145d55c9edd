// Tests of this service land with it.
