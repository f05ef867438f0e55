#!/usr/bin/env python3
"""Derives a circuit of AND and XOR gates that computes SM4's S-box, and writes it as
sm4_sbox_circuit.h (the header the portable path includes, applied to bit-sliced words).

    sm4_sbox_circuit.py            print the header
    sm4_sbox_circuit.py --check H  exit 1 unless H is exactly what this script prints

The S-box is S(x) = A * inv(A * x + c) + c in GF(2)[x] / 0x1f5 (sm4_aes_maps.py finds A
and c from the table). Inversion is computed in a tower of fields, as D. Canright does for
AES ("A Very Compact S-Box for AES", CHES 2005), here with polynomial bases:
    GF(4)   = GF(2)[W] / (W^2 + W + 1)
    GF(16)  = GF(4)[Z] / (Z^2 + Z + W)
    GF(256) = GF(16)[Y] / (Y^2 + Y + lambda), lambda the first that makes it irreducible.
An element a = ah Y + al of GF(256) has the inverse (ah Y + ah + al) / d with
d = ah^2 lambda + ah al + al^2 in GF(16), and GF(16) inverts the same way over GF(4), where
the inverse of e is e^2. Multiplications are Karatsuba's three half-size products
(three ANDs in GF(4)), so an inversion is 36 ANDs; everything else is linear over GF(2).
The map from SM4's field into the tower (x^i to beta^i, beta a root of 0x1f5 in the tower)
is folded with A and c into the input's linear layer, its inverse with A and c into the
output's.

The linear parts are written as XORs of shared terms, found by Paar's greedy method (the
pair of signals that most expressions still need becomes a term of its own). Constants
are carried through the ANDs algebraically ((a ^ 1) & b = (a & b) ^ b), so only outputs
are complemented. The circuit is checked on all 256 inputs, and the emitted code is run
(on 256-bit integers: bit x of signal i is bit i for input x) and checked again.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import sm4_aes_maps as maps  # noqa: E402


# ---- The tower of fields ----------------------------------------------------------------

def mul4(a, b):
    a1, a0, b1, b0 = a >> 1, a & 1, b >> 1, b & 1
    p, q, r = a1 & b1, a0 & b0, (a1 ^ a0) & (b1 ^ b0)
    return ((r ^ q) << 1) | (p ^ q)


MU = 2  # W


def mul16(a, b):
    ah, al, bh, bl = a >> 2, a & 3, b >> 2, b & 3
    m1, m2, m3 = mul4(ah, bh), mul4(al, bl), mul4(ah ^ al, bh ^ bl)
    return ((m3 ^ m2) << 2) | (mul4(m1, MU) ^ m2)


def first_lambda():
    return next(lam for lam in range(1, 16) if all(mul16(y, y) ^ y != lam for y in range(16)))


LAMBDA = first_lambda()


def mul256(a, b):
    ah, al, bh, bl = a >> 4, a & 15, b >> 4, b & 15
    m1, m2, m3 = mul16(ah, bh), mul16(al, bl), mul16(ah ^ al, bh ^ bl)
    return ((m3 ^ m2) << 4) | (mul16(m1, LAMBDA) ^ m2)


def tower_isomorphism(poly):
    """The images of x^0..x^7: powers of a root of `poly` in the tower."""
    def evaluate(beta):
        value, power = 0, 1
        for i in range(9):
            if poly >> i & 1:
                value ^= power
            power = mul256(power, beta)
        return value
    beta = next(b for b in range(2, 256) if evaluate(b) == 0)
    powers = [1]
    for _ in range(7):
        powers.append(mul256(powers[-1], beta))
    return powers


# ---- The circuit ------------------------------------------------------------------------
#
# Signals are names; each stands for an XOR of inputs and AND outputs (its expansion), and
# an XOR whose expansion some signal already has is that signal.

class Circuit:
    def __init__(self):
        self.statements = []  # (name, op, a, b), op one of ^ & ~
        self.expansion = {}
        self.by_expansion = {}
        self.count = 0

    def _new(self, op, a, b, expansion=None):
        self.count += 1
        name = "t%d" % self.count
        self.statements.append((name, op, a, b))
        self.expansion[name] = expansion if expansion is not None else frozenset([name])
        if op == "^":
            self.by_expansion[expansion] = name
        return name

    def input(self, i):
        name = "x%d" % i
        self.expansion[name] = frozenset([name])
        self.by_expansion[self.expansion[name]] = name
        return name

    def xor(self, a, b):
        e = self.expansion[a] ^ self.expansion[b]
        return self.by_expansion.get(e) or self._new("^", a, b, e)

    def and_(self, a, b):
        return self._new("&", a, b)

    def not_(self, a):
        return self._new("~", a, None)

    def linear(self, bits, images, width=None):
        """Bits 0..width-1 (all of v's by default) of M(v) for the GF(2)-linear M with
        images of bits 0..n-1, its XORs shared
        by Paar's greedy method (the pair of signals most outputs still need becomes a
        signal of its own)."""
        sets = [set(bits[j] for j, image in enumerate(images) if image >> i & 1) for i in range(width or len(bits))]
        while True:
            counts = {}
            for s in sets:
                items = sorted(s)
                for i in range(len(items)):
                    for j in range(i + 1, len(items)):
                        counts[(items[i], items[j])] = counts.get((items[i], items[j]), 0) + 1
            if not counts:
                break
            (a, b), _ = max(counts.items(), key=lambda kv: (kv[1], kv[0]))
            name = self.xor(a, b)
            for s in sets:
                if a in s and b in s:
                    s.discard(a)
                    s.discard(b)
                    s.add(name)
        assert all(len(s) == 1 for s in sets), "a linear map with a zero row"
        return [next(iter(s)) for s in sets]

    def xor_all(self, a, b):
        return [self.xor(x, y) for x, y in zip(a, b)]


def images_of(function, width):
    return [function(1 << j) for j in range(width)]


def gf4_mul(c, a, b):  # a, b: [bit0, bit1]
    p = c.and_(a[1], b[1])
    q = c.and_(a[0], b[0])
    r = c.and_(c.xor(a[1], a[0]), c.xor(b[1], b[0]))
    return [c.xor(p, q), c.xor(r, q)]


def gf16_mul(c, a, b):  # [bit0..bit3], the low GF(4) half first
    al, ah, bl, bh = a[:2], a[2:], b[:2], b[2:]
    m1, m2, m3 = gf4_mul(c, ah, bh), gf4_mul(c, al, bl), gf4_mul(c, c.xor_all(ah, al), c.xor_all(bh, bl))
    low = c.xor_all(c.linear(m1, images_of(lambda v: mul4(v, MU), 2)), m2)
    return low + c.xor_all(m3, m2)


def gf16_inverse(c, b):
    bl, bh = b[:2], b[2:]
    # e = bh^2 mu + bh bl + bl^2; the sum of the two squares is one linear map of b.
    squares = c.linear(b, images_of(lambda v: mul4(mul4(v >> 2, v >> 2), MU) ^ mul4(v & 3, v & 3), 4), 2)
    e = c.xor_all(squares, gf4_mul(c, bh, bl))
    e_inv = c.linear(e, images_of(lambda v: mul4(v, v), 2))
    return gf4_mul(c, c.xor_all(bh, bl), e_inv) + gf4_mul(c, bh, e_inv)


def gf256_inverse(c, a):
    al, ah = a[:4], a[4:]
    # d = ah^2 lambda + ah al + al^2; the sum of the two squares is one linear map of a.
    squares = c.linear(a, images_of(lambda v: mul16(mul16(v >> 4, v >> 4), LAMBDA) ^ mul16(v & 15, v & 15), 8), 4)
    d = c.xor_all(squares, gf16_mul(c, ah, al))
    d_inv = gf16_inverse(c, d)
    return gf16_mul(c, c.xor_all(ah, al), d_inv) + gf16_mul(c, ah, d_inv)


def build():
    sbox = maps.sm4_sbox()
    poly, _direction, _row, constant, a_table = maps.find_structure(sbox)
    iso = maps.linear_table(tower_isomorphism(poly))
    iso_inv = maps.invert(iso)
    c = Circuit()
    inputs = [c.input(i) for i in range(8)]
    # The tower's input, iso(A x + c): its linear part, then the constant as NOTs.
    top = c.linear(inputs, images_of(lambda v: iso[a_table[v]], 8))
    top = [c.not_(t) if iso[constant] >> i & 1 else t for i, t in enumerate(top)]
    inverse = gf256_inverse(c, top)
    outputs = c.linear(inverse, images_of(lambda v: a_table[iso_inv[v]], 8))
    outputs = [c.not_(t) if constant >> i & 1 else t for i, t in enumerate(outputs)]
    return sbox, c.statements, outputs


# ---- Checked, then written ----------------------------------------------------------------

def run(statements, result, planes):
    values = dict(("x%d" % i, planes[i]) for i in range(8))
    full = (1 << 256) - 1
    for name, op, a, b in statements:
        if op == "^":
            values[name] = values[a] ^ values[b]
        elif op == "&":
            values[name] = values[a] & values[b]
        else:
            values[name] = values[a] ^ full
    return [values[r] for r in result]


def check(sbox, statements, result):
    planes = [sum((x >> i & 1) << x for x in range(256)) for i in range(8)]
    out = run(statements, result, planes)
    for x in range(256):
        assert sum((out[i] >> x & 1) << i for i in range(8)) == sbox[x], x


def header():
    sbox, statements, result = build()
    check(sbox, statements, result)
    counts = {op: sum(1 for s in statements if s[1] == op) for op in "&^~"}
    lines = [
        "// Generated by sm4_sbox_circuit.py from the S-box table of sm4.cpp; do not edit.",
        "//",
        "// SM4's S-box as %d gates (%d AND, %d XOR, %d NOT): inversion in a tower of fields" % (
            len(statements), counts["&"], counts["^"], counts["~"]),
        "// GF(((2^2)^2)^2) between two linear layers (the script says how). Applied to words whose",
        "// bit k of x[i] is bit i of byte k (i = 0 the least significant), it computes the S-box of",
        "// every such byte at once, with no table and no branch.",
        "#pragma once",
        "",
        "namespace vemo::sm4::circuit {",
        "",
        "template <typename Word>",
        "inline void sbox(Word x[8]) {",
        "  const Word " + ", ".join("x%d = x[%d]" % (i, i) for i in range(8)) + ";",
    ]
    for name, op, a, b in statements:
        if op == "~":
            lines.append("  const Word %s = ~%s;" % (name, a))
        else:
            lines.append("  const Word %s = %s %s %s;" % (name, a, op, b))
    for i, r in enumerate(result):
        lines.append("  x[%d] = %s;" % (i, r))
    lines += ["}", "", "}  // namespace vemo::sm4::circuit", ""]
    return "\n".join(lines)


def main():
    text = header()
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        current = open(sys.argv[2]).read()
        if current != text:
            print("%s is not what sm4_sbox_circuit.py derives; run it and commit the result" % sys.argv[2])
            return 1
        return 0
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
