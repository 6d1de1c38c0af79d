// Nothing of its own: the unit through which the test programs' precompiled headers are compiled once.
