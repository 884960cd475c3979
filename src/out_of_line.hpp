// QORL_OUT_OF_LINE: keeps a kernel helper out of line where the compiler
// would inline it, so that its hot loop has a symbol of its own in the built
// objects. scripts/mca finds the loops it models by these names (its table
// names each symbol). Only for helpers called once per row, band or block of
// values, where the call costs nothing measurable; nothing else in the
// library depends on it, so a helper that scripts/mca no longer models
// drops it.
#pragma once

#define QORL_OUT_OF_LINE [[gnu::noinline]]
