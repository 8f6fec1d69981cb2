// The power-of-ten tables of the scaling.
//
// Origin: each entry is 10^k computed exactly as a big integer, then rounded
// to 64 significant bits to nearest, ties to even (exponent field = 16383 +
// the power of two of the leading bit). tests/realconv/pow10_tables_test.cpp
// re-derives every entry that way; no floating-point conversion made them.
// The three-level split (1, 32, 512) bounds any scaling to three roundings.
#include "realconv/realconv.h"

namespace heron::realconv {

namespace {
// The sign is always clear, as every power of ten is positive; the exponent field is biased, so 10
// = 1.25 x 2^3 becomes 0x3FFF + 3 = 0x4002 with significand 0xA000000000000000.
constexpr Extended entry(std::uint64_t significand, std::uint16_t exponent_field) {
  return Extended::from_fields(false, exponent_field, significand);
}
}  // namespace

// Entries up to 10^27 are exact because 5^27 fits in 64 bits; from 10^28 on, 5^k needs more bits,
// so those significands are rounded. Example: 1000 is 0x3E8 with top bit 2^9, giving significand
// 0xFA00000000000000 and field 0x3FFF + 9 = 0x4008.
const Extended pow10_step1[pow10_step1_count] = {
    entry(0x8000000000000000ull, 0x3FFF),  // 10^0
    entry(0xA000000000000000ull, 0x4002),  // 10^1
    entry(0xC800000000000000ull, 0x4005),  // 10^2
    entry(0xFA00000000000000ull, 0x4008),  // 10^3
    entry(0x9C40000000000000ull, 0x400C),  // 10^4
    entry(0xC350000000000000ull, 0x400F),  // 10^5
    entry(0xF424000000000000ull, 0x4012),  // 10^6
    entry(0x9896800000000000ull, 0x4016),  // 10^7
    entry(0xBEBC200000000000ull, 0x4019),  // 10^8
    entry(0xEE6B280000000000ull, 0x401C),  // 10^9
    entry(0x9502F90000000000ull, 0x4020),  // 10^10
    entry(0xBA43B74000000000ull, 0x4023),  // 10^11
    entry(0xE8D4A51000000000ull, 0x4026),  // 10^12
    entry(0x9184E72A00000000ull, 0x402A),  // 10^13
    entry(0xB5E620F480000000ull, 0x402D),  // 10^14
    entry(0xE35FA931A0000000ull, 0x4030),  // 10^15
    entry(0x8E1BC9BF04000000ull, 0x4034),  // 10^16
    entry(0xB1A2BC2EC5000000ull, 0x4037),  // 10^17
    entry(0xDE0B6B3A76400000ull, 0x403A),  // 10^18
    entry(0x8AC7230489E80000ull, 0x403E),  // 10^19
    entry(0xAD78EBC5AC620000ull, 0x4041),  // 10^20
    entry(0xD8D726B7177A8000ull, 0x4044),  // 10^21
    entry(0x878678326EAC9000ull, 0x4048),  // 10^22
    entry(0xA968163F0A57B400ull, 0x404B),  // 10^23
    entry(0xD3C21BCECCEDA100ull, 0x404E),  // 10^24
    entry(0x84595161401484A0ull, 0x4052),  // 10^25
    entry(0xA56FA5B99019A5C8ull, 0x4055),  // 10^26
    entry(0xCECB8F27F4200F3Aull, 0x4058),  // 10^27
    entry(0x813F3978F8940984ull, 0x405C),  // 10^28
    entry(0xA18F07D736B90BE5ull, 0x405F),  // 10^29
    entry(0xC9F2C9CD04674EDFull, 0x4062),  // 10^30
    entry(0xFC6F7C4045812296ull, 0x4065),  // 10^31
};

// Index k - 1 holds 10^(32k). With the other two tables, any exponent from 0 to 5119 splits as
// 512a + 32b + c (a < 10, b < 16, c < 32); 1000, for instance, is 512 + 15 x 32 + 8, using
// pow10_step512[0], pow10_step32[14] and pow10_step1[8].
const Extended pow10_step32[pow10_step32_count] = {
    entry(0x9DC5ADA82B70B59Eull, 0x4069),  // 10^32
    entry(0xC2781F49FFCFA6D5ull, 0x40D3),  // 10^64
    entry(0xEFB3AB16C59B14A3ull, 0x413D),  // 10^96
    entry(0x93BA47C980E98CE0ull, 0x41A8),  // 10^128
    entry(0xB616A12B7FE617AAull, 0x4212),  // 10^160
    entry(0xE070F78D3927556Bull, 0x427C),  // 10^192
    entry(0x8A5296FFE33CC930ull, 0x42E7),  // 10^224
    entry(0xAA7EEBFB9DF9DE8Eull, 0x4351),  // 10^256
    entry(0xD226FC195C6A2F8Cull, 0x43BB),  // 10^288
    entry(0x81842F29F2CCE376ull, 0x4426),  // 10^320
    entry(0x9FA42700DB900AD2ull, 0x4490),  // 10^352
    entry(0xC4C5E310AEF8AA17ull, 0x44FA),  // 10^384
    entry(0xF28A9C07E9B09C59ull, 0x4564),  // 10^416
    entry(0x957A4AE1EBF7F3D4ull, 0x45CF),  // 10^448
    entry(0xB83ED8DC0795A262ull, 0x4639),  // 10^480
};

// Stops at 10^4608: an exponent of 5120 or more in magnitude scales to +infinity or +0 without a
// table power, so 10^5120 needs no entry. Every exponent field here stays below 0x7FFF, so each
// entry is finite.
const Extended pow10_step512[pow10_step512_count] = {
    entry(0xE319A0AEA60E91C7ull, 0x46A3),  // 10^512
    entry(0xC976758681750C17ull, 0x4D48),  // 10^1024
    entry(0xB2B8353B3993A7E4ull, 0x53ED),  // 10^1536
    entry(0x9E8B3B5DC53D5DE5ull, 0x5A92),  // 10^2048
    entry(0x8CA554C020A1F0A6ull, 0x6137),  // 10^2560
    entry(0xF9895D25D88B5A8Bull, 0x67DB),  // 10^3072
    entry(0xDD5DC8A2BF27F3F8ull, 0x6E80),  // 10^3584
    entry(0xC46052028A20979Bull, 0x7525),  // 10^4096
    entry(0xAE3511626ED559F0ull, 0x7BCA),  // 10^4608
};

}  // namespace heron::realconv
