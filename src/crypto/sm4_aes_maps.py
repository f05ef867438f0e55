#!/usr/bin/env python3
"""Derives the maps that let AES's SubBytes compute SM4's S-box, and writes them as
sm4_aes_maps.h (the header the AES-NI path includes).

    sm4_aes_maps.py            print the header
    sm4_aes_maps.py --check H  exit 1 unless H is exactly what this script prints

Both S-boxes invert in GF(2^8) between two affine maps, each in its own field
representation. The derivation:

1. Find SM4's structure from its table alone (read from sm4.cpp): search every
   irreducible polynomial p of degree 8, every invertible circulant matrix A over GF(2)
   and every constant c for S(x) = A * inv_p(A * x + c) + c. The search finds exactly one
   (p = 0x1f5, the first row 0xa7, c = 0xd3) and checks it on all 256 inputs.
2. Map SM4's field onto AES's (polynomial 0x11b): phi sends x^i to beta^i for a root beta
   of p in AES's field; phi is linear and phi(inv_p(z)) = inv_aes(phi(z)).
3. AES's SubBytes is Aaes * inv_aes(y) + 0x63 (computed here from that definition).
   Hence S(x) = Mout * SubBytes(Min * x + kin) + kout, with
       Min = phi * A, kin = phi(c), Mout = A * phi^-1 * Aaes^-1, kout = Mout(0x63) + c.
4. Check that on all 256 inputs, then write each map as two 16-entry tables, one for the
   low and one for the high nibble of its input (the constant folded into the low one),
   the form PSHUFB applies to sixteen bytes at once.
5. For a chain of rounds with the words kept as Y = Min'(X) (Min' = Min without its
   constant): a round's new word is Y(i+4) = Y(i) ^ Phi(z) with z = SubBytes(Y(i+1) ^
   Y(i+2) ^ Y(i+3) ^ in(rk)), where Phi(z) = Min'(L(Mout * z + kout)) is GF(2)-linear in z
   but for a constant. Since L only rotates, byte j of Phi(z) is the XOR over k = 0..3 of
   G_k(byte j - k of z) for four 8-bit linear maps G_k (the constant, the same in every
   byte, folded into G_0's table). Also Min'^-1, to leave that form.
6. For GFNI, which has the inversion in AES's field as an instruction of its own
   (GF2P8AFFINEINVQB: an 8x8 matrix times inv_aes(x), plus a constant), the same chain
   with SubBytes opened up: G_k(SubBytes(y)) = (G_k * Aaes) * inv_aes(y) + G_k(0x63), so
   round k's matrix is G_k * Aaes and every constant goes to G_0's. Min' and Min'^-1 as
   GFNI matrices too, and the S-box on its own for words kept as they are:
   S(x) = (Mout * Aaes) * inv_aes(Min * x + kin) + Mout(0x63) + kout, a GF2P8AFFINEQB
   followed by a GF2P8AFFINEINVQB. Each is checked against a model of the instruction as Intel's SDM
   defines it: bit i of a byte's result is the parity of (row AND x) with row the
   matrix's byte 7 - i, XORed with bit i of the constant.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def sm4_sbox():
    text = open(os.path.join(HERE, "sm4.cpp")).read()
    body = re.search(r"kSbox\[256\] = \{(.*?)\};", text, re.S).group(1)
    table = [int(v, 16) for v in re.findall(r"0x[0-9a-f]{2}", body)]
    assert len(table) == 256
    return table


def gmul(a, b, poly):
    r = 0
    while b:
        if b & 1:
            r ^= a
        b >>= 1
        a <<= 1
        if a & 0x100:
            a ^= poly
    return r


def inverse_table(poly):
    table = [0] * 256
    for a in range(1, 256):
        for b in range(1, 256):
            if gmul(a, b, poly) == 1:
                table[a] = b
                break
    return table


def poly_mod(a, b):
    db = b.bit_length() - 1
    while a and a.bit_length() - 1 >= db:
        a ^= b << (a.bit_length() - 1 - db)
    return a


def irreducible_degree8():
    return [p for p in range(0x101, 0x200, 2) if all(poly_mod(p, d) for d in range(2, 32))]


def parity(v):
    return bin(v).count("1") & 1


def rotl8(v, n):
    n %= 8
    return ((v << n) | (v >> (8 - n))) & 0xFF


def linear_table(columns):
    """The 256 images of the GF(2)-linear map with these images of bits 0..7."""
    table = [0] * 256
    for x in range(1, 256):
        low = x & -x
        table[x] = table[x ^ low] ^ columns[low.bit_length() - 1]
    return table


def circulant_table(row, direction):
    # Bit i of A * x is the parity of row rotated by i (left or right) AND x.
    rows = [rotl8(row, direction * i) for i in range(8)]
    return linear_table([sum(((rows[i] >> j) & 1) << i for i in range(8)) for j in range(8)])


def invert(table):
    out = [0] * 256
    for x, y in enumerate(table):
        out[y] = x
    return out


def find_structure(sbox):
    found = []
    for poly in irreducible_degree8():
        inv = None
        for direction in (1, -1):
            for row in range(256):
                a = circulant_table(row, direction)
                if len(set(a)) != 256:
                    continue
                a_inv = invert(a)
                for c in range(256):
                    if sbox[a_inv[c]] != c:  # the x that A x + c sends to 0
                        continue
                    inv = inv or inverse_table(poly)
                    if all(sbox[x] == a[inv[a[x] ^ c]] ^ c for x in range(256)):
                        found.append((poly, direction, row, c, a))
    assert len(found) == 1, found
    return found[0]


def aes_subbytes():
    inv = inverse_table(0x11B)
    affine = [0] * 256
    for b in range(256):
        affine[b] = b ^ rotl8(b, 1) ^ rotl8(b, 2) ^ rotl8(b, 3) ^ rotl8(b, 4)
    return [affine[inv[y]] ^ 0x63 for y in range(256)], affine


def derive():
    sbox = sm4_sbox()
    poly, direction, row, c, a = find_structure(sbox)
    beta = next(b for b in range(256) if evaluate(poly, b) == 0)
    powers = [1]
    for _ in range(7):
        powers.append(gmul(powers[-1], beta, 0x11B))
    phi = linear_table(powers)
    subbytes, aes_affine = aes_subbytes()
    phi_inv, aes_affine_inv = invert(phi), invert(aes_affine)
    m_in = [phi[a[x]] for x in range(256)]
    k_in = phi[c]
    m_out = [a[phi_inv[aes_affine_inv[s]]] for s in range(256)]
    k_out = m_out[0x63] ^ c
    for x in range(256):
        assert m_out[subbytes[m_in[x] ^ k_in]] ^ k_out == sbox[x], x
    g, constant = chain_maps(m_in, m_out, k_out)
    check_chain(sbox, subbytes, m_in, k_in, g, constant)
    m_in_inv = invert(m_in)
    gfni = gfni_maps(sbox, aes_affine, m_in, k_in, m_out, k_out, g, constant)
    return {
        "gfni": gfni,
        "phi_low": [[g[k][n] ^ (constant if k == 0 else 0) for n in range(16)] for k in range(4)],
        "phi_high": [[g[k][n << 4] for n in range(16)] for k in range(4)],
        "undo_in_low": [m_in_inv[n] for n in range(16)],
        "undo_in_high": [m_in_inv[n << 4] for n in range(16)],
        "structure": (poly, row, c, direction),
        "in_low": [m_in[n] ^ k_in for n in range(16)],
        "in_high": [m_in[n << 4] for n in range(16)],
        "out_low": [m_out[n] ^ k_out for n in range(16)],
        "out_high": [m_out[n << 4] for n in range(16)],
    }


def rotl32(v, n):
    return ((v << n) | (v >> (32 - n))) & 0xFFFFFFFF


def linear_transform(b):
    return b ^ rotl32(b, 2) ^ rotl32(b, 10) ^ rotl32(b, 18) ^ rotl32(b, 24)


def bytewise(table, word, constant=0):
    return sum((table[(word >> (8 * j)) & 0xFF] ^ constant) << (8 * j) for j in range(4))


def chain_maps(m_in, m_out, k_out):
    """G_0..G_3 as 256-entry tables, and the constant byte of Phi."""
    def phi(z):
        return bytewise(m_in, linear_transform(bytewise(m_out, z, k_out)))
    constant_word = phi(0)
    assert constant_word == (constant_word & 0xFF) * 0x01010101
    g = [[(phi(x) ^ constant_word) >> (8 * k) & 0xFF for x in range(256)] for k in range(4)]
    return g, constant_word & 0xFF


def rotated_terms(bytes_of, constant, term):
    """The word whose byte j is constant ^ the XOR over k of term(k, byte j - k)."""
    word = 0
    for j in range(4):
        out = constant
        for k in range(4):
            out ^= term(k, bytes_of[(j - k) % 4])
        word |= out << (8 * j)
    return word


def check_chain(sbox, subbytes, m_in, k_in, g, constant):
    """Phi from the G_k against the round's definition, on a spread of words."""
    subbytes_inv, m_in_inv = invert(subbytes), invert(m_in)
    for z in range(0, 1 << 32, 2147483):
        bytes_of = [(z >> (8 * j)) & 0xFF for j in range(4)]
        phi = rotated_terms(bytes_of, constant, lambda k, v: g[k][v])
        # The same through S: z is SubBytes(y) for y = in(x), and Mout * z + kout = S(x).
        x = 0
        for j in range(4):
            x |= m_in_inv[subbytes_inv[bytes_of[j]] ^ k_in] << (8 * j)
        expected = bytewise(m_in, linear_transform(bytewise(sbox, x)))
        assert phi == expected, hex(z)


def gfni_matrix(table):
    """The 64-bit matrix operand of GF2P8AFFINE(INV)QB for a GF(2)-linear byte map."""
    assert table[0] == 0
    matrix = 0
    for i in range(8):
        row = sum(((table[1 << j] >> i) & 1) << j for j in range(8))
        matrix |= row << (8 * (7 - i))
    return matrix


def gfni_affine(matrix, x, constant):
    """One byte of GF2P8AFFINEQB, as the SDM defines it."""
    out = 0
    for i in range(8):
        row = (matrix >> (8 * (7 - i))) & 0xFF
        out |= (parity(row & x) ^ ((constant >> i) & 1)) << i
    return out


def gfni_maps(sbox, aes_affine, m_in, k_in, m_out, k_out, g, constant):
    """The chain's four round matrices and constant, Min' and Min'^-1, for GFNI."""
    aes_inv = inverse_table(0x11B)
    rounds = [gfni_matrix([g[k][aes_affine[v]] for v in range(256)]) for k in range(4)]
    round_constant = constant
    for k in range(4):
        round_constant ^= g[k][0x63]
    m_in_inv = invert(m_in)
    into, undo = gfni_matrix(m_in), gfni_matrix(m_in_inv)
    # The S-box alone, on words as they are: in() by GF2P8AFFINEQB, then the inversion and
    # Mout * Aaes by GF2P8AFFINEINVQB, the constants Mout(0x63) + kout folded into the second.
    sbox_out = gfni_matrix([m_out[aes_affine[v]] for v in range(256)])
    sbox_out_constant = m_out[0x63] ^ k_out
    for x in range(256):
        assert gfni_affine(into, x, k_in) == m_in[x] ^ k_in
        assert gfni_affine(undo, m_in[x], 0) == x
        for k in range(4):
            assert gfni_affine(rounds[k], aes_inv[x], 0) == g[k][aes_affine[aes_inv[x]]]
        assert gfni_affine(sbox_out, aes_inv[gfni_affine(into, x, k_in)], sbox_out_constant) == sbox[x], x
    # The whole round through the model against the round's definition: Y(i+4) ^ Y(i)
    # for the round's input y, byte j the XOR over k of round k's result on byte j - k.
    for y in range(0, 1 << 32, 2147483):
        bytes_of = [(y >> (8 * j)) & 0xFF for j in range(4)]
        via_gfni = rotated_terms(bytes_of, round_constant, lambda k, v: gfni_affine(rounds[k], aes_inv[v], 0))
        x = sum(m_in_inv[bytes_of[j] ^ k_in] << (8 * j) for j in range(4))
        assert via_gfni == bytewise(m_in, linear_transform(bytewise(sbox, x))), hex(y)
    return {"rounds": rounds, "round_constant": round_constant, "in": into, "in_constant": k_in,
            "undo_in": undo, "sbox_out": sbox_out, "sbox_out_constant": sbox_out_constant}


def evaluate(poly, b):
    r, power = 0, 1
    for i in range(9):
        if (poly >> i) & 1:
            r ^= power
        power = gmul(power, b, 0x11B)
    return r


def header(maps):
    poly, row, c, direction = maps["structure"]
    lines = [
        "// Generated by sm4_aes_maps.py from the S-box table of sm4.cpp; do not edit.",
        "//",
        "// SM4's S-box is S(x) = A * inv(A * x + 0x%02x) + 0x%02x in GF(2)[x] / 0x%03x, A the" % (c, c, poly),
        "// circulant matrix whose row i is 0x%02x rotated %s by i. Through the isomorphism onto"
        % (row, "left" if direction == 1 else "right"),
        "// AES's field, S(x) = out(SubBytes(in(x))) with two affine maps over GF(2), held here as",
        "// 16-entry tables for PSHUFB: map(x) = low[x & 15] ^ high[x >> 4].",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace vemo::sm4::aes_maps {",
        "",
    ]
    for name, key in (("kInLow", "in_low"), ("kInHigh", "in_high"), ("kOutLow", "out_low"),
                      ("kOutHigh", "out_high"), ("kUndoInLow", "undo_in_low"),
                      ("kUndoInHigh", "undo_in_high")):
        values = ", ".join("0x%02x" % v for v in maps[key])
        lines.append("alignas(16) inline constexpr uint8_t %s[16] = {%s};" % (name, values))
    lines += [
        "",
        "// A chain of rounds on words kept as Y = in(X) ^ in(0) (undone by kUndoIn*): byte j",
        "// of Y(i+4) ^ Y(i) is the XOR over k of kPhi*[k] looked up by byte j - k of z, the",
        "// output of SubBytes.",
    ]
    for name, key in (("kPhiLow", "phi_low"), ("kPhiHigh", "phi_high")):
        rows = ",\n    ".join("{%s}" % ", ".join("0x%02x" % v for v in row) for row in maps[key])
        lines.append("alignas(16) inline constexpr uint8_t %s[4][16] = {\n    %s};" % (name, rows))
    gfni = maps["gfni"]
    lines += [
        "",
        "// The same for GFNI (8x8 matrices over GF(2) as GF2P8AFFINEQB takes them, row i in",
        "// byte 7 - i): Y = in(X) ^ in(0) is kGfniIn times X, and kGfniIn with the constant",
        "// kGfniInConstant is in(); kGfniUndoIn undoes kGfniIn. With y = Y(i+1) ^ Y(i+2) ^",
        "// Y(i+3) ^ in(rk(i)), byte j of Y(i+4) ^ Y(i) is kGfniRoundConstant XORed, over k, with",
        "// kGfniRound[k] times inv(byte j - k of y), the inverse in AES's field.",
        "inline constexpr uint64_t kGfniIn = 0x%016x;" % gfni["in"],
        "inline constexpr uint8_t kGfniInConstant = 0x%02x;" % gfni["in_constant"],
        "inline constexpr uint64_t kGfniUndoIn = 0x%016x;" % gfni["undo_in"],
        "inline constexpr uint64_t kGfniRound[4] = {%s};" % ", ".join("0x%016x" % m for m in gfni["rounds"]),
        "inline constexpr uint8_t kGfniRoundConstant = 0x%02x;" % gfni["round_constant"],
        "",
        "// The S-box alone for GFNI: S(x) is GF2P8AFFINEINVQB with kGfniSboxOut and",
        "// kGfniSboxOutConstant of GF2P8AFFINEQB with kGfniIn and kGfniInConstant of x.",
        "inline constexpr uint64_t kGfniSboxOut = 0x%016x;" % gfni["sbox_out"],
        "inline constexpr uint8_t kGfniSboxOutConstant = 0x%02x;" % gfni["sbox_out_constant"],
    ]
    lines += ["", "}  // namespace vemo::sm4::aes_maps", ""]
    return "\n".join(lines)


def main():
    text = header(derive())
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        if open(sys.argv[2]).read() != text:
            print("%s is not what sm4_aes_maps.py derives; regenerate it" % sys.argv[2], file=sys.stderr)
            return 1
        return 0
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
