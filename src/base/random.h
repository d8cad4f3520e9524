// The program's one random generator, seeded from the clock.
#pragma once

double randomUnit();   // uniform in [0, 1)
void reseedRandom();   // from the clock
