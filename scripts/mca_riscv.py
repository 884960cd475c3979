"""The RISC-V Vector table of scripts/mca (scripts/mca --riscv).

The riscv64 kernels are read from the linked library of the linux-riscv64
build (build/linux-riscv64/src/libqorl_core.so.*, where every branch is
resolved), disassembled by llvm-objdump-19 with the vector extension. Each
row's hot loop is simulated by llvm-mca on the RISC-V models of LLVM 19 that
describe the vector unit; spacemit-x60 has none in LLVM 19 (llvm-mca refuses
it), so the table has sifive-x280 (in order, 512-bit vectors) and
sifive-p670 (out of order, 128-bit vectors).

Bytes per iteration depend on the vector length: a store moves vl
elements, vl being the AVL of the vsetvli/vsetivli in effect where the AVL is
a constant (the 32-byte generic vectors), else the whole register group
(VLMAX at the model's vector length: the loop is in the middle of a long
row). The running-sum decoders move the chunk they are built for, the
largest multiple of the channel count in a group of two registers, and have
one loop per number of slides (sum_row<WithUp, Steps>): the row takes the
one the model's vector length and the channel count call for.
"""

import os
import re
import subprocess
import sys
import tempfile

MODELS = [("sifive-x280", 512), ("sifive-p670", 128)]
OBJDUMP = "llvm-objdump-19"

FUNC_RE = re.compile(r"^([0-9a-f]+) <(.+)>:$")
INSN_RE = re.compile(r"^\s+([0-9a-f]+):\s+(\S+)\s*(.*)$")
COND_BRANCH = re.compile(r"^b(eq|ne|lt|ge|ltu|geu|gt|le|gtu|leu)z?$")
TARGET_RE = re.compile(r"\b0x([0-9a-f]+) <.*>\s*$")
VTYPE_RE = re.compile(r"^(\w+|zero),\s*(\w+),\s*e(\d+),\s*m(f?)(\d+)")


class Insn:
    def __init__(self, addr, mnemonic, operands):
        self.addr, self.mnemonic, self.operands = addr, mnemonic, operands

    def target(self):
        if not (COND_BRANCH.match(self.mnemonic) or self.mnemonic == "j"):
            return None
        m = TARGET_RE.search(self.operands)
        return int(m.group(1), 16) if m else None


def disassemble(path):
    out = subprocess.run([OBJDUMP, "-d", "-C", "--mattr=+v", "--no-show-raw-insn", path],
                         check=True, capture_output=True, text=True).stdout
    funcs, current = {}, None
    for line in out.splitlines():
        m = FUNC_RE.match(line)
        if m:
            current = funcs.setdefault(m.group(2), [])
            continue
        m = INSN_RE.match(line)
        if m and current is not None:
            current.append(Insn(int(m.group(1), 16), m.group(2), m.group(3).strip()))
    return funcs


def innermost_loops(insns):
    index = {insn.addr: k for k, insn in enumerate(insns)}
    found = []
    for k, insn in enumerate(insns):
        t = insn.target()
        if t is None or t > insn.addr or t not in index or insn.mnemonic == "j":
            continue
        body = insns[index[t]:k + 1]
        if any(i.mnemonic in ("ret", "call", "jal", "jalr", "tail") for i in body):
            continue
        found.append((index[t], k))
    return [(a, b) for a, b in found
            if not any(a <= c and d <= b and (c, d) != (a, b) for c, d in found)]


def avl_constant(insns, k, reg):
    """The constant last loaded into reg before insns[k] (li), or None."""
    for insn in reversed(insns[:k]):
        ops = [o.strip() for o in insn.operands.split(",")]
        if ops and ops[0] == reg:
            if insn.mnemonic == "li":
                return int(ops[1], 0)
            return None
    return None


def vl_at(insns, k, vlen):
    """Elements per vector operation at insns[k] and its SEW, from the
    vset{i}vli before it (in the loop, else before the loop)."""
    for j in range(k - 1, -1, -1):
        insn = insns[j]
        if insn.mnemonic in ("vsetvli", "vsetivli"):
            m = VTYPE_RE.match(insn.operands)
            _, avl, sew, frac, lmul = m.groups()
            sew, lmul = int(sew), int(lmul)
            vlmax = vlen * lmul // sew if not frac else vlen // (lmul * sew)
            if insn.mnemonic == "vsetivli":
                avl_value = int(avl, 0)
            else:
                avl_value = avl_constant(insns, j, avl)
            return (vlmax if avl_value is None else min(avl_value, vlmax)), sew
    return None, None


SCALAR_BYTES = {"sb": 1, "sh": 2, "sw": 4, "sd": 8, "lbu": 1, "lb": 1, "lhu": 2, "lh": 2,
                "lw": 4, "lwu": 4, "ld": 8}


def moved(insns, k, vlen, stores):
    insn = insns[k]
    m = re.match(r"^v(s|l)e(8|16|32|64)\.v$", insn.mnemonic)
    if m:
        if (m.group(1) == "s") != stores:
            return 0
        vl, _ = vl_at(insns, k, vlen)
        return (vl or 0) * int(m.group(2)) // 8
    if insn.mnemonic in SCALAR_BYTES and "(sp)" not in insn.operands:
        if insn.mnemonic.startswith("s") != stores:
            return 0
        return SCALAR_BYTES[insn.mnemonic]
    return 0


class Loop:
    def __init__(self, func, insns, a, b):
        self.func, self.all, self.a, self.b = func, insns, a, b
        self.insns = insns[a:b + 1]
        self.vector = sum(i.mnemonic.startswith("v") for i in self.insns)

    def stored(self, vlen):
        return sum(moved(self.all, k, vlen, True) for k in range(self.a, self.b + 1))

    def loaded(self, vlen):
        return sum(moved(self.all, k, vlen, False) for k in range(self.a, self.b + 1))

    def asm(self):
        # The vtype the loop starts with, when its first vsetvli comes later.
        lines = [".Lloop:"]
        first_v = next((i for i in self.insns if i.mnemonic.startswith("v")), None)
        if first_v is not None and first_v.mnemonic not in ("vsetvli", "vsetivli"):
            for insn in reversed(self.all[:self.a]):
                if insn.mnemonic in ("vsetvli", "vsetivli"):
                    lines.append(f"\t{insn.mnemonic}\t{insn.operands}")
                    break
        for insn in self.insns:
            lines.append(f"\t{insn.mnemonic}\t{TARGET_RE.sub('.Lloop', insn.operands)}")
        return "\n".join(lines) + "\n"


def loops_of(funcs, symbol):
    pattern = re.compile(symbol)
    return [Loop(name, insns, a, b) for name, insns in funcs.items() if pattern.search(name)
            for a, b in innermost_loops(insns)]


def pick(loops, rule, vlen=128):
    if rule == "scalar":
        loops = [l for l in loops if l.vector == 0 and l.stored(vlen)]
        rule = "stores"
    if not loops:
        return None
    if rule == "pair":
        pairs = [l for l in loops
                 if sum(i.mnemonic == "vsse8.v" for i in l.insns) == 2]
        return min(pairs, key=lambda l: len(l.insns)) if pairs else None
    if rule == "vector":
        return max(loops, key=lambda l: (l.vector, len(l.insns)))
    if rule == "loads":
        return max(loops, key=lambda l: (l.loaded(vlen), l.vector, len(l.insns)))
    return max(loops, key=lambda l: (l.stored(vlen), l.vector, len(l.insns)))


def chunk(vlen, c):
    vlmax = min(vlen * 2 // 8, 256)  # e8, m2, capped at 256 bytes
    return vlmax // c * c


def steps(vlen, c):
    n, reach = 0, c
    while reach < chunk(vlen, c):
        reach, n = reach * 2, n + 1
    return n


K = r"^(void )?qorl::filters::riscv::"
RLE = r"^(void )?qorl::rle::riscv::"


def rows():
    """(function, channels, kernel(vlen) -> (symbol, rule, bytes or None),
    scalar model (symbol, rule, bytes or None))."""
    def model(name):
        direction, filt = name.split("_")
        return (rf"^(void )?qorl::filters::(scalar::{name}\(|filter_plane<qorl::filters::"
                rf"{filt}_predictor, qorl::filters::{direction}_direction>)",
                "scalar" if direction == "decode" else "stores", None)

    out = []
    # The encoders of the rvv512 level where the model's vectors are that long.
    for name in ("encode_left", "encode_up", "encode_gradient", "encode_paeth", "decode_up"):
        out.append((name, "any",
                    lambda v, n=name: (K + rf"{n}_rvv{'512' if v >= 512 and n != 'decode_up' else ''}\(",
                                       "stores", None),
                    model(name)))
    for gradient in (False, True):
        name = "decode_gradient" if gradient else "decode_left"
        for c in (1, 3, 4):
            out.append((name, str(c),
                        lambda v, c=c, g=gradient: (
                            K + rf"\(anonymous namespace\)::sum_row<{str(g).lower()}, "
                            rf"{steps(v, c)}ul>", "stores", chunk(v, c)),
                        model(name)))
    # Paeth decode: the pairs of strided bands (paeth_rows_rvv.hpp), two
    # steps of 16 rows per iteration, in the loop without masks (the shortest
    # loop that stores twice).
    for c in (1, 3, 4):
        out.append(("decode_paeth", str(c),
                    lambda v, c=c: (rf"decode_paeth_strided<{c}ul>", "pair", 32),
                    model("decode_paeth")))
    # Run-length coding, in bytes of values: the encoder's first pass (two
    # overlapping loads of vl values each: it reads vl values) and the
    # decoder's fill of a long run.
    out.append(("rle encode, first pass", "",
                lambda v: (RLE + r"\(anonymous namespace\)::rvv_isa::count_block", "loads",
                           v * 4 // 32 * 4),
                (r"^qorl::rle::scalar::encode\(", "loads", 4)))
    out.append(("rle decode, fill", "", lambda v: (RLE + r"decode_rvv\(", "stores", None),
                (r"^qorl::rle::scalar::decode\(", "stores", None)))
    return out


COPY_SOURCE = r"""
#include <riscv_vector.h>
#include <cstddef>
#include <cstdint>
#define COPY(lmul)                                                               \
  __attribute__((target("arch=+v"))) void copy_##lmul(const std::uint8_t* s,     \
                                                      std::uint8_t* d,          \
                                                      std::size_t n) noexcept { \
    for (std::size_t i = 0; i < n;) {                                            \
      const std::size_t vl = __riscv_vsetvl_e8##lmul(n - i);                     \
      __riscv_vse8_v_u8##lmul(d + i, __riscv_vle8_v_u8##lmul(s + i, vl), vl);    \
      i += vl;                                                                   \
    }                                                                            \
  }
COPY(m1)
COPY(m2)
COPY(m4)
COPY(m8)
"""


def table(args, mca_path, mca):
    build = args.build
    libs = sorted(p for p in (os.path.join(build, "src", f) for f in
                              os.listdir(os.path.join(build, "src")))
                  if re.search(r"libqorl_core\.so\.\d+\.\d+\.\d+$", p))
    if not libs:
        sys.exit(f"{build}/src: no libqorl_core.so: build the linux-riscv64 preset first")
    funcs = disassemble(libs[0])
    with tempfile.TemporaryDirectory() as tmp:
        compiler, flags = mca.compile_flags(build)
        src = os.path.join(tmp, "copy.cpp")
        lib = os.path.join(tmp, "copy.so")
        open(src, "w").write(COPY_SOURCE)
        mca.run([compiler, "--target=riscv64-linux-gnu", *flags, "-fPIC", "-shared", "-nostdlib", "-fuse-ld=lld-19", src,
                 "-o", lib])
        copies = loops_of(disassemble(lib), r"^copy_")

    def cpb(loop, cpu, vlen, rule, nbytes):
        if loop is None:
            return float("nan")
        b = nbytes or (loop.loaded(vlen) if rule == "loads" else loop.stored(vlen))
        return mca.simulate(mca_path, "riscv64", cpu, loop.asm()) / b if b else float("nan")

    copy = {}
    for cpu, vlen in MODELS:
        copy[cpu] = min((cpb(l, cpu, vlen, "stores", None), l.func.split("(")[0])
                        for l in copies)
    print(f"# llvm-mca estimates ({os.path.basename(mca_path)}), riscv64 library of {build}")
    print("# ratio = cycles per byte of the kernel's hot loop / of the RVV copy loop "
          "(lower is better); c/B = cycles per byte; vector length of each model in brackets")
    print("| function | channels | " + " | ".join(
        f"{cpu} ({vlen}): RVV c/B, ratio, scalar ratio" for cpu, vlen in MODELS) + " |")
    print("|---|---|" + "---|" * len(MODELS))
    print("| copy loop | | " + " | ".join(
        f"{copy[c][0]:.4f}, 1, - ({copy[c][1]})" for c, _ in MODELS) + " |")
    for name, channels, kernel, model in rows():
        cells, notes = [], []
        for cpu, vlen in MODELS:
            symbol, rule, nbytes = kernel(vlen)
            k_loop = pick(loops_of(funcs, symbol), rule, vlen)
            m_loop = pick(loops_of(funcs, model[0]), model[1], vlen)
            k = cpb(k_loop, cpu, vlen, rule, nbytes)
            m = cpb(m_loop, cpu, vlen, "loads" if model[1] == "loads" else "stores", model[2])
            base = copy[cpu][0]
            cells.append(f"{k:.4f}, {k / base:.2f}, {m / base:.1f}")
            if k_loop:
                notes.append(f"#   {cpu}: {k_loop.func[:90]} @{k_loop.insns[0].addr:x}: "
                             f"{len(k_loop.insns)} insns, "
                             f"{nbytes or k_loop.stored(vlen) or k_loop.loaded(vlen)} B per "
                             "iteration")
        print(f"| {name} | {channels} | " + " | ".join(cells) + " |")
        if args.verbose:
            print("\n".join(notes))
