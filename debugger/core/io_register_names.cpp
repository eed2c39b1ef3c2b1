/*
 * Translates between the addresses and names of I/O registers for four register sets. tablesOf
 * puts together the address-sorted tables that make up a set; ioRegisterName searches them by
 * address with a binary search, and findIORegister walks through them by name to recognise a
 * register at the start of a text. Two registers of the Rabbit 4000 and 5000 sets stand in a small
 * table of their own, which both directions handle separately. A further sorted list answers
 * whether an address is among the readable ones. All the data is constant, so the calls share no
 * changing state and need no order.
 */
#include "debugger/core/io_register_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <span>

namespace {

// One row of a table. The name points to a string literal, so it can be handed out without copying
// and stays valid for the whole run.
struct IORegister {
    uint16_t address;
    const char* name;
};

// Rows must stay in strictly ascending address order, because lookUp does a binary search; a row
// out of place could make itself or its neighbours impossible to find. Names must be in capitals,
// because matches folds only the text it compares. Both rules hold for the other register tables
// too. Gaps are allowed: nothing stands between 0x019 and 0x020, and those addresses have no name.
const IORegister kRabbit2000[] = {
    {0x000, "GCSR"},  {0x001, "RTCCR"}, {0x002, "RTC0R"},  {0x003, "RTC1R"}, {0x004, "RTC2R"},
    {0x005, "RTC3R"}, {0x006, "RTC4R"}, {0x007, "RTC5R"},  {0x008, "WDTCR"}, {0x009, "WDTTR"},
    {0x00A, "GCM0R"}, {0x00B, "GCM1R"}, {0x00C, "BDCR"},   {0x00D, "GPSCR"}, {0x00E, "GOCR"},
    {0x00F, "GCDR"},  {0x010, "MMIDR"}, {0x011, "SSEG"},   {0x012, "DSEG"},  {0x013, "SSIZE"},
    {0x014, "MB0CR"}, {0x015, "MB1CR"}, {0x016, "MB2CR"},  {0x017, "MB3CR"}, {0x018, "MECR"},
    {0x019, "MTCR"},  {0x020, "SPD0R"}, {0x021, "SPD1R"},  {0x022, "SPD2R"}, {0x023, "SPSR"},
    {0x024, "SPCR"},  {0x02C, "GROM"},  {0x02D, "GRAM"},   {0x02E, "GCPU"},  {0x02F, "GREV"},
    {0x030, "PADR"},  {0x038, "PFDR"},  {0x03C, "PFCR"},   {0x03D, "PFFR"},  {0x03E, "PFDCR"},
    {0x03F, "PFDDR"}, {0x040, "PBDR"},  {0x048, "PGDR"},   {0x04D, "PGFR"},  {0x04E, "PGDCR"},
    {0x04F, "PGDDR"}, {0x050, "PCDR"},  {0x055, "PCFR"},   {0x056, "ICCSR"}, {0x057, "ICCR"},
    {0x058, "ICT1R"}, {0x059, "ICS1R"}, {0x05A, "ICL1R"},  {0x05B, "ICM1R"}, {0x05C, "ICT2R"},
    {0x05D, "ICS2R"}, {0x05E, "ICL2R"}, {0x05F, "ICM2R"},  {0x060, "PDDR"},  {0x064, "PDCR"},
    {0x065, "PDFR"},  {0x066, "PDDCR"}, {0x067, "PDDDR"},  {0x068, "PDB0R"}, {0x069, "PDB1R"},
    {0x06A, "PDB2R"}, {0x06B, "PDB3R"}, {0x06C, "PDB4R"},  {0x06D, "PDB5R"}, {0x06E, "PDB6R"},
    {0x06F, "PDB7R"}, {0x070, "PEDR"},  {0x074, "PECR"},   {0x075, "PEFR"},  {0x077, "PEDDR"},
    {0x078, "PEB0R"}, {0x079, "PEB1R"}, {0x07A, "PEB2R"},  {0x07B, "PEB3R"}, {0x07C, "PEB4R"},
    {0x07D, "PEB5R"}, {0x07E, "PEB6R"}, {0x07F, "PEB7R"},  {0x080, "IB0CR"}, {0x081, "IB1CR"},
    {0x082, "IB2CR"}, {0x083, "IB3CR"}, {0x084, "IB4CR"},  {0x085, "IB5CR"}, {0x086, "IB6CR"},
    {0x087, "IB7CR"}, {0x088, "PWL0R"}, {0x089, "PWM0R"},  {0x08A, "PWL1R"}, {0x08B, "PWM1R"},
    {0x08C, "PWL2R"}, {0x08D, "PWM2R"}, {0x08E, "PWL3R"},  {0x08F, "PWM3R"}, {0x090, "QDCSR"},
    {0x091, "QDCR"},  {0x094, "QDC1R"}, {0x096, "QDC2R"},  {0x098, "I0CR"},  {0x099, "I1CR"},
    {0x0A0, "TACSR"}, {0x0A3, "TAT1R"}, {0x0A4, "TACR"},   {0x0A6, "TAT8R"}, {0x0A7, "TAT3R"},
    {0x0A8, "TAT9R"}, {0x0A9, "TAT4R"}, {0x0AA, "TAT10R"}, {0x0AB, "TAT5R"}, {0x0AD, "TAT6R"},
    {0x0AF, "TAT7R"}, {0x0B0, "TBCSR"}, {0x0B1, "TBCR"},   {0x0B2, "TBM1R"}, {0x0B3, "TBL1R"},
    {0x0B4, "TBM2R"}, {0x0B5, "TBL2R"}, {0x0BE, "TBCMR"},  {0x0BF, "TBCLR"}, {0x0C0, "SADR"},
    {0x0C1, "SAAR"},  {0x0C2, "SALR"},  {0x0C3, "SASR"},   {0x0C4, "SACR"},  {0x0C5, "SAER"},
    {0x0C8, "SEDR"},  {0x0C9, "SEAR"},  {0x0CA, "SELR"},   {0x0CB, "SESR"},  {0x0CC, "SECR"},
    {0x0CD, "SEER"},  {0x0D0, "SBDR"},  {0x0D1, "SBAR"},   {0x0D2, "SBLR"},  {0x0D3, "SBSR"},
    {0x0D4, "SBCR"},  {0x0D5, "SBER"},  {0x0D8, "SFDR"},   {0x0D9, "SFAR"},  {0x0DA, "SFLR"},
    {0x0DB, "SFSR"},  {0x0DC, "SFCR"},  {0x0DD, "SFER"},   {0x0E0, "SCDR"},  {0x0E1, "SCAR"},
    {0x0E2, "SCLR"},  {0x0E3, "SCSR"},  {0x0E4, "SCCR"},   {0x0E5, "SCER"},  {0x0F0, "SDDR"},
    {0x0F1, "SDAR"},  {0x0F2, "SDLR"},  {0x0F3, "SDSR"},   {0x0F4, "SDCR"},  {0x0F5, "SDER"},
};
// The rows below 0x200 also serve the Rabbit 5000 set, so a change there shows in both. The rows
// from 0x200 on belong to the Rabbit 4000 set alone, as tablesOf cuts them off for the other.
const IORegister kRabbit4000[] = {
    {0x000, "GCSR"},   {0x001, "RTCCR"},  {0x002, "RTC0R"},     {0x003, "RTC1R"},
    {0x004, "RTC2R"},  {0x005, "RTC3R"},  {0x006, "RTC4R"},     {0x007, "RTC5R"},
    {0x008, "WDTCR"},  {0x009, "WDTTR"},  {0x00A, "GCM0R"},     {0x00B, "GCM1R"},
    {0x00C, "BDCR"},   {0x00D, "GPSCR"},  {0x00E, "GOCR"},      {0x00F, "GCDR"},
    {0x010, "MMIDR"},  {0x011, "SSEG"},   {0x012, "DSEG"},      {0x013, "SSIZE"},
    {0x014, "MB0CR"},  {0x015, "MB1CR"},  {0x016, "MB2CR"},     {0x017, "MB3CR"},
    {0x018, "MECR"},   {0x019, "MTCR"},   {0x01A, "STACKSEGL"}, {0x01B, "STACKSEGH"},
    {0x01C, "BDCR"},   {0x01D, "MACR"},   {0x01E, "DATASEGL"},  {0x01F, "DATASEGH"},
    {0x020, "SPD0R"},  {0x021, "SPD1R"},  {0x022, "SPD2R"},     {0x023, "SPSR"},
    {0x024, "SPCR"},   {0x028, "IHCR"},   {0x029, "IHSR"},      {0x02A, "IHTR"},
    {0x02C, "GROM"},   {0x02D, "GRAM"},   {0x02E, "GCPU"},      {0x02F, "GREV"},
    {0x030, "PADR"},   {0x032, "PHALR"},  {0x033, "PHAHR"},     {0x034, "PHDR"},
    {0x035, "PHFR"},   {0x036, "PHDCR"},  {0x037, "PHDDR"},     {0x038, "PFDR"},
    {0x03C, "PFCR"},   {0x03D, "PFFR"},   {0x03E, "PFDCR"},     {0x03F, "PFDDR"},
    {0x040, "PBDR"},   {0x048, "PGDR"},   {0x04D, "PGFR"},      {0x04E, "PGDCR"},
    {0x04F, "PGDDR"},  {0x050, "PCDR"},   {0x051, "PCDDR"},     {0x052, "PCALR"},
    {0x053, "PCAHR"},  {0x054, "PCDCR"},  {0x055, "PCFR"},      {0x056, "ICCSR"},
    {0x057, "ICCR"},   {0x058, "ICT1R"},  {0x059, "ICS1R"},     {0x05A, "ICL1R"},
    {0x05B, "ICM1R"},  {0x05C, "ICT2R"},  {0x05D, "ICS2R"},     {0x05E, "ICL2R"},
    {0x05F, "ICM2R"},  {0x060, "PDDR"},   {0x062, "PDALR"},     {0x063, "PDAHR"},
    {0x064, "PDCR"},   {0x065, "PDFR"},   {0x066, "PDDCR"},     {0x067, "PDDDR"},
    {0x068, "PDB0R"},  {0x069, "PDB1R"},  {0x06A, "PDB2R"},     {0x06B, "PDB3R"},
    {0x06C, "PDB4R"},  {0x06D, "PDB5R"},  {0x06E, "PDB6R"},     {0x06F, "PDB7R"},
    {0x070, "PEDR"},   {0x072, "PEALR"},  {0x073, "PEAHR"},     {0x074, "PECR"},
    {0x075, "PEFR"},   {0x076, "PEDCR"},  {0x077, "PEDDR"},     {0x078, "PEB0R"},
    {0x079, "PEB1R"},  {0x07A, "PEB2R"},  {0x07B, "PEB3R"},     {0x07C, "PEB4R"},
    {0x07D, "PEB5R"},  {0x07E, "PEB6R"},  {0x07F, "PEB7R"},     {0x080, "IB0CR"},
    {0x081, "IB1CR"},  {0x082, "IB2CR"},  {0x083, "IB3CR"},     {0x084, "IB4CR"},
    {0x085, "IB5CR"},  {0x086, "IB6CR"},  {0x087, "IB7CR"},     {0x088, "PWL0R"},
    {0x089, "PWM0R"},  {0x08A, "PWL1R"},  {0x08B, "PWM1R"},     {0x08C, "PWL2R"},
    {0x08D, "PWM2R"},  {0x08E, "PWL3R"},  {0x08F, "PWM3R"},     {0x090, "QDCSR"},
    {0x091, "QDCR"},   {0x094, "QDC1R"},  {0x096, "QDC2R"},     {0x098, "I0CR"},
    {0x099, "I1CR"},   {0x0A0, "TACSR"},  {0x0A1, "TAPR"},      {0x0A3, "TAT1R"},
    {0x0A4, "TACR"},   {0x0A5, "TAT2R"},  {0x0A6, "TAT8R"},     {0x0A7, "TAT3R"},
    {0x0A8, "TAT9R"},  {0x0A9, "TAT4R"},  {0x0AA, "TAT10R"},    {0x0AB, "TAT5R"},
    {0x0AD, "TAT6R"},  {0x0AF, "TAT7R"},  {0x0B0, "TBCSR"},     {0x0B1, "TBCR"},
    {0x0B2, "TBM1R"},  {0x0B3, "TBL1R"},  {0x0B4, "TBM2R"},     {0x0B5, "TBL2R"},
    {0x0BA, "TBSL1R"}, {0x0BB, "TBSM1R"}, {0x0BC, "TBSL2R"},    {0x0BD, "TBSM2R"},
    {0x0BE, "TBCMR"},  {0x0BF, "TBCLR"},  {0x0C0, "SADR"},      {0x0C1, "SAAR"},
    {0x0C2, "SALR"},   {0x0C3, "SASR"},   {0x0C4, "SACR"},      {0x0C5, "SAER"},
    {0x0C6, "SADLR"},  {0x0C7, "SADHR"},  {0x0C8, "SEDR"},      {0x0C9, "SEAR"},
    {0x0CA, "SELR"},   {0x0CB, "SESR"},   {0x0CC, "SECR"},      {0x0CD, "SEER"},
    {0x0CE, "SEDLR"},  {0x0CF, "SEDHR"},  {0x0D0, "SBDR"},      {0x0D1, "SBAR"},
    {0x0D2, "SBLR"},   {0x0D3, "SBSR"},   {0x0D4, "SBCR"},      {0x0D5, "SBER"},
    {0x0D6, "SBDLR"},  {0x0D7, "SBDHR"},  {0x0D8, "SFDR"},      {0x0D9, "SFAR"},
    {0x0DA, "SFLR"},   {0x0DB, "SFSR"},   {0x0DC, "SFCR"},      {0x0DD, "SFER"},
    {0x0DE, "SFDLR"},  {0x0DF, "SFDHR"},  {0x0E0, "SCDR"},      {0x0E1, "SCAR"},
    {0x0E2, "SCLR"},   {0x0E3, "SCSR"},   {0x0E4, "SCCR"},      {0x0E5, "SCER"},
    {0x0E6, "SCDLR"},  {0x0E7, "SCDHR"},  {0x0E8, "PWBAR"},     {0x0E9, "PWBPR"},
    {0x0F0, "SDDR"},   {0x0F1, "SDAR"},   {0x0F2, "SDLR"},      {0x0F3, "SDSR"},
    {0x0F4, "SDCR"},   {0x0F5, "SDER"},   {0x0F6, "SDDLR"},     {0x0F7, "SDDHR"},
    {0x0F8, "TCBAR"},  {0x0F9, "TCBPR"},  {0x100, "DMCSR"},     {0x101, "DMALR"},
    {0x102, "DMHR"},   {0x103, "D0BCR"},  {0x104, "DMCR"},      {0x105, "DMTCR"},
    {0x106, "DMR0CR"}, {0x107, "DMR1CR"}, {0x108, "D0TBR"},     {0x109, "D0TMR"},
    {0x10A, "D0BU0R"}, {0x10B, "D0BU1R"}, {0x10C, "D0IA0R"},    {0x10D, "D0IA1R"},
    {0x10E, "D0IA2R"}, {0x113, "D1BCR"},  {0x115, "DTRCR"},     {0x116, "DTRDLR"},
    {0x117, "DTRDHR"}, {0x118, "D1TBR"},  {0x119, "D1TMR"},     {0x11A, "D1BU0R"},
    {0x11B, "D1BU1R"}, {0x11C, "D1IA0R"}, {0x11D, "D1IA1R"},    {0x11E, "D1IA2R"},
    {0x123, "D2BCR"},  {0x128, "D2TBR"},  {0x129, "D2TMR"},     {0x12A, "D2BU0R"},
    {0x12B, "D2BU1R"}, {0x12C, "D2IA0R"}, {0x12D, "D2IA1R"},    {0x12E, "D2IA2R"},
    {0x133, "D3BCR"},  {0x138, "D3TBR"},  {0x139, "D3TMR"},     {0x13A, "D3BU0R"},
    {0x13B, "D3BU1R"}, {0x13C, "D3IA0R"}, {0x13D, "D3IA1R"},    {0x13E, "D3IA2R"},
    {0x143, "D4BCR"},  {0x148, "D4TBR"},  {0x149, "D4TMR"},     {0x14A, "D4BU0R"},
    {0x14B, "D4BU1R"}, {0x14C, "D4IA0R"}, {0x14D, "D4IA1R"},    {0x14E, "D4IA2R"},
    {0x153, "D5BCR"},  {0x158, "D5TBR"},  {0x159, "D5TMR"},     {0x15A, "D5BU0R"},
    {0x15B, "D5BU1R"}, {0x15C, "D5IA0R"}, {0x15D, "D5IA1R"},    {0x15E, "D5IA2R"},
    {0x163, "D6BCR"},  {0x168, "D6TBR"},  {0x169, "D6TMR"},     {0x16A, "D6BU0R"},
    {0x16B, "D6BU1R"}, {0x16C, "D6IA0R"}, {0x16D, "D6IA1R"},    {0x16E, "D6IA2R"},
    {0x173, "D7BCR"},  {0x178, "D7TBR"},  {0x179, "D7TMR"},     {0x17A, "D7BU0R"},
    {0x17B, "D7BU1R"}, {0x17C, "D7IA0R"}, {0x17D, "D7IA1R"},    {0x17E, "D7IA2R"},
    {0x180, "D0SMR"},  {0x181, "D0CR"},   {0x182, "D0L0R"},     {0x183, "D0L1R"},
    {0x184, "D0SA0R"}, {0x185, "D0SA1R"}, {0x186, "D0SA2R"},    {0x188, "D0DA0R"},
    {0x189, "D0DA1R"}, {0x18A, "D0DA2R"}, {0x18C, "D0LA0R"},    {0x18D, "D0LA1R"},
    {0x18E, "D0LA2R"}, {0x190, "D1SMR"},  {0x191, "D1CR"},      {0x192, "D1L0R"},
    {0x193, "D1L1R"},  {0x194, "D1SA0R"}, {0x195, "D1SA1R"},    {0x196, "D1SA2R"},
    {0x198, "D1DA0R"}, {0x199, "D1DA1R"}, {0x19A, "D1DA2R"},    {0x19C, "D1LA0R"},
    {0x19D, "D1LA1R"}, {0x19E, "D1LA2R"}, {0x1A0, "D2SMR"},     {0x1A1, "D2CR"},
    {0x1A2, "D2L0R"},  {0x1A3, "D2L1R"},  {0x1A4, "D2SA0R"},    {0x1A5, "D2SA1R"},
    {0x1A6, "D2SA2R"}, {0x1A8, "D2DA0R"}, {0x1A9, "D2DA1R"},    {0x1AA, "D2DA2R"},
    {0x1AC, "D2LA0R"}, {0x1AD, "D2LA1R"}, {0x1AE, "D2LA2R"},    {0x1B0, "D3SMR"},
    {0x1B1, "D3CR"},   {0x1B2, "D3L0R"},  {0x1B3, "D3L1R"},     {0x1B4, "D3SA0R"},
    {0x1B5, "D3SA1R"}, {0x1B6, "D3SA2R"}, {0x1B8, "D3DA0R"},    {0x1B9, "D3DA1R"},
    {0x1BA, "D3DA2R"}, {0x1BC, "D3LA0R"}, {0x1BD, "D3LA1R"},    {0x1BE, "D3LA2R"},
    {0x1C0, "D4SMR"},  {0x1C1, "D4CR"},   {0x1C2, "D4L0R"},     {0x1C3, "D4L1R"},
    {0x1C4, "D4SA0R"}, {0x1C5, "D4SA1R"}, {0x1C6, "D4SA2R"},    {0x1C8, "D4DA0R"},
    {0x1C9, "D4DA1R"}, {0x1CA, "D4DA2R"}, {0x1CC, "D4LA0R"},    {0x1CD, "D4LA1R"},
    {0x1CE, "D4LA2R"}, {0x1D0, "D5SMR"},  {0x1D1, "D5CR"},      {0x1D2, "D5L0R"},
    {0x1D3, "D5L1R"},  {0x1D4, "D5SA0R"}, {0x1D5, "D5SA1R"},    {0x1D6, "D5SA2R"},
    {0x1D8, "D5DA0R"}, {0x1D9, "D5DA1R"}, {0x1DA, "D5DA2R"},    {0x1DC, "D5LA0R"},
    {0x1DD, "D5LA1R"}, {0x1DE, "D5LA2R"}, {0x1E0, "D6SMR"},     {0x1E1, "D6CR"},
    {0x1E2, "D6L0R"},  {0x1E3, "D6L1R"},  {0x1E4, "D6SA0R"},    {0x1E5, "D6SA1R"},
    {0x1E6, "D6SA2R"}, {0x1E8, "D6DA0R"}, {0x1E9, "D6DA1R"},    {0x1EA, "D6DA2R"},
    {0x1EC, "D6LA0R"}, {0x1ED, "D6LA1R"}, {0x1EE, "D6LA2R"},    {0x1F0, "D7SMR"},
    {0x1F1, "D7CR"},   {0x1F2, "D7L0R"},  {0x1F3, "D7L1R"},     {0x1F4, "D7SA0R"},
    {0x1F5, "D7SA1R"}, {0x1F6, "D7SA2R"}, {0x1F8, "D7DA0R"},    {0x1F9, "D7DA1R"},
    {0x1FA, "D7DA2R"}, {0x1FC, "D7LA0R"}, {0x1FD, "D7LA1R"},    {0x1FE, "D7LA2R"},
    {0x200, "NADR"},   {0x201, "NALDR"},  {0x202, "NATSR"},     {0x203, "NARSR"},
    {0x204, "NACSR"},  {0x205, "NASR"},   {0x206, "NARR"},      {0x207, "NACR"},
    {0x208, "NAPCR"},  {0x20A, "NATCR"},  {0x20B, "NARCR"},     {0x210, "NAPA0R"},
    {0x211, "NAPA1R"}, {0x212, "NAPA2R"}, {0x213, "NAPA3R"},    {0x214, "NAPA4R"},
    {0x215, "NAPA5R"}, {0x218, "NAMF0R"}, {0x219, "NAMF1R"},    {0x21A, "NAMF2R"},
    {0x21B, "NAMF3R"}, {0x21C, "NAMF4R"}, {0x21D, "NAMF5R"},    {0x21E, "NAMF6R"},
    {0x21F, "NAMF7R"}, {0x220, "NAMHR"},  {0x221, "NACDR"},     {0x222, "NAAER"},
    {0x223, "NACER"},  {0x224, "NAC0R"},  {0x225, "NAC1R"},     {0x226, "NAMFR"},
};
// From 0x200 on; below it the Rabbit 5000 has the Rabbit 4000's names.
const IORegister kRabbit5000High[] = {
    {0x200, "NBDR"},       {0x201, "NBLDR"},  {0x202, "NBTSR"},  {0x204, "NBCSR"},
    {0x206, "NBCR"},       {0x208, "NBTPLR"}, {0x209, "NBTPMR"}, {0x20A, "NBTCR"},
    {0x20B, "NBRCR"},      {0x20C, "NBTESR"}, {0x210, "NBPA0R"}, {0x211, "NBPA1R"},
    {0x212, "NBPA2R"},     {0x213, "NBPA3R"}, {0x214, "NBPA4R"}, {0x215, "NBPA5R"},
    {0x218, "NBMF0R"},     {0x219, "NBMF1R"}, {0x21A, "NBMF2R"}, {0x21B, "NBMF3R"},
    {0x21C, "NBMF4R"},     {0x21D, "NBMF5R"}, {0x21E, "NBMF6R"}, {0x21F, "NBMF7R"},
    {0x220, "NAMHR"},      {0x221, "NACDR"},  {0x222, "NAAER"},  {0x223, "NACER"},
    {0x224, "NAC0R"},      {0x225, "NAC1R"},  {0x226, "NAMFR"},  {0x240, "NBCF0R"},
    {0x241, "NBCF1R"},     {0x242, "NBCF2R"}, {0x243, "NBCF3R"}, {0x244, "NBG0R"},
    {0x246, "NBG2RNBG1R"}, {0x247, "NBRMR"},  {0x248, "NBCWR"},  {0x249, "NBFLLR"},
    {0x24A, "NBFLMR"},     {0x24F, "NBMCFR"}, {0x250, "NBMRR"},  {0x251, "NBMCR"},
    {0x253, "NBMRAR"},     {0x254, "NBMPAR"}, {0x255, "NBMWLR"}, {0x256, "NBMWMR"},
    {0x257, "NBMRLR"},     {0x258, "NBMRMR"}, {0x259, "NBMSR"},  {0x25F, "NBSA0R"},
    {0x260, "NBSA1R"},     {0x261, "NBSA2R"}, {0x262, "NBSA3R"}, {0x263, "NBSA4R"},
    {0x264, "NBSA5R"},
};
// Shared by the Rabbit 4000 and 5000 sets, as is the next table. Its addresses lie above those of
// the main tables and of the two single registers, which fixes its place in the search order.
const IORegister kRange500[] = {
    {0x500, "TCCSR"},  {0x501, "TCCR"},   {0x502, "TCDLR"},  {0x503, "TCDHR"},  {0x508, "TCS0LR"},
    {0x509, "TCS0HR"}, {0x50A, "TCR0LR"}, {0x50B, "TCR0HR"}, {0x50C, "TCS1LR"}, {0x50D, "TCS1HR"},
    {0x50E, "TCR1LR"}, {0x50F, "TCR1HR"}, {0x518, "TCS2LR"}, {0x519, "TCS2HR"}, {0x51A, "TCR2LR"},
    {0x51B, "TCR2HR"}, {0x51C, "TCS3LR"}, {0x51D, "TCS3HR"}, {0x51E, "TCR3LR"}, {0x51F, "TCR3HR"},
};
// The highest range, so it comes last in a set. The rows run in three groups starting at 0x800,
// 0x810 and 0x820, with unnamed addresses between them.
const IORegister kRange800[] = {
    {0x800, "A0ILR"}, {0x801, "A0QLR"}, {0x802, "A0IMR"}, {0x803, "A0QMR"}, {0x804, "A0CR"},
    {0x805, "A0SCR"}, {0x810, "A1ILR"}, {0x811, "A1QLR"}, {0x812, "A1IMR"}, {0x813, "A1QMR"},
    {0x814, "A1CR"},  {0x815, "A1SCR"}, {0x820, "A2LR"},  {0x821, "A2MR"},  {0x822, "A2CR"},
};
// Complete in itself: this set takes nothing from the Rabbit tables. The same address therefore
// has another name here, for example 0x000 is CNTLA0 instead of GCSR, which is why a lookup needs
// the set as well as the address.
const IORegister kZ180[] = {
    {0x000, "CNTLA0"}, {0x001, "CNTLA1"}, {0x002, "CNTLB0"}, {0x003, "CNTLB1"}, {0x004, "STAT0"},
    {0x005, "STAT1"},  {0x006, "TDR0"},   {0x007, "TDR1"},   {0x008, "TSR0"},   {0x009, "TSR1"},
    {0x00A, "CNTR"},   {0x00B, "TRDR"},   {0x00C, "TMDR0L"}, {0x00D, "TMDR0H"}, {0x00E, "RLDR0L"},
    {0x00F, "RLDR0H"}, {0x010, "TCR"},    {0x012, "ASEXT0"}, {0x013, "ASEXT1"}, {0x014, "TMDR1L"},
    {0x015, "TMDR1H"}, {0x016, "RLDR1L"}, {0x017, "RLDR1H"}, {0x018, "FRC"},    {0x01A, "ASTC0L"},
    {0x01B, "ASTC0H"}, {0x01C, "ASTC1L"}, {0x01D, "ASTC1H"}, {0x01E, "CMR"},    {0x01F, "CCR"},
    {0x020, "SAR0L"},  {0x021, "SAR0H"},  {0x022, "SAR0B"},  {0x023, "DAR0L"},  {0x024, "DAR0H"},
    {0x025, "DAR0B"},  {0x026, "BCR0L"},  {0x027, "BCR0H"},  {0x028, "MAR1L"},  {0x029, "MAR1H"},
    {0x02A, "MAR1B"},  {0x02B, "IAR1L"},  {0x02C, "IAR1H"},  {0x02E, "BCR1L"},  {0x02F, "BCR1H"},
    {0x030, "DSTAT"},  {0x031, "DMODE"},  {0x032, "DCNTL"},  {0x033, "IL"},     {0x034, "ITC"},
    {0x036, "RCR"},    {0x038, "CBR"},    {0x039, "BBR"},    {0x03A, "CBAR"},   {0x03E, "OMCR"},
    {0x03F, "ICR"},
};
// Must stay sorted, because isReadableRabbitRegister does a binary search in it. It holds bare
// addresses, apart from the name tables, so a register added to those is not readable until its
// address is entered here too.
const uint16_t kReadableRabbit[] = {
    0x00, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x18, 0x20, 0x21, 0x22,
    0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x38, 0x40, 0x48, 0x50, 0x56, 0x5A, 0x5B, 0x5E, 0x5F, 0x60,
    0x70, 0x90, 0x94, 0x96, 0xA0, 0xB0, 0xBE, 0xBF, 0xC0, 0xC2, 0xC3, 0xC8, 0xC9, 0xCA, 0xCB,
    0xD0, 0xD2, 0xD3, 0xD8, 0xD9, 0xDA, 0xDB, 0xE0, 0xE2, 0xE3, 0xF0, 0xF2, 0xF3,
};

// Every table of a set in ascending address order, which is the order a search tries them.
struct Tables {
    // Slots a set does not need hold empty spans, in which a search finds nothing, so callers can
    // go through all four without asking which set they have. The spans refer to the static tables
    // and own nothing, so a copy of the struct stays usable.
    std::span<const IORegister> parts[4];
};

// Builds the list anew for each call, which costs one short binary search and copies no rows.
Tables tablesOf(IORegisterSet set) {
    std::span<const IORegister> r4000 = kRabbit4000;
    // Finds the first row at or above 0x200, which is NADR. Searching for the address instead of
    // storing a row number keeps the cut right when rows are added on either side of it.
    auto high = std::lower_bound(r4000.begin(), r4000.end(), uint16_t(0x200),
                                 [](const IORegister& r, uint16_t a) { return r.address < a; });
    switch (set) {
    case IORegisterSet::Rabbit2000: return {{kRabbit2000, {}, {}, {}}};
    // The second slot is left empty so that the 0x500 and 0x800 ranges have the same slots as in
    // the Rabbit 5000 set. findIORegister relies on this when it puts the single registers in
    // front of the third slot.
    case IORegisterSet::Rabbit4000: return {{kRabbit4000, {}, kRange500, kRange800}};
    case IORegisterSet::Rabbit5000:
        // The end of a span is exclusive, so the first part stops at 0x1FE, D7LA2R, and the second
        // goes on at 0x200 with NBDR in place of NADR.
        return {{{r4000.begin(), high}, kRabbit5000High, kRange500, kRange800}};
    // Leaves the switch for the return below, which gives the function a result on every path,
    // even for a value outside the enumeration.
    case IORegisterSet::Z180: break;
    }
    return {{kZ180, {}, {}, {}}};
}

// The Rabbit 4000/5000 names between the main table and the 0x500 range.
const IORegister kRabbit4000Singles[] = {{0x430, "ENPR"}, {0x431, "NCWR"}};

// Tells the two sets that have the single registers at 0x430 and 0x431 from those that do not.
bool isRabbit4000(IORegisterSet set) {
    return set == IORegisterSet::Rabbit4000 || set == IORegisterSet::Rabbit5000;
}

// Null when the table has no row for the address, also for an empty table. The table must be
// sorted by address.
const char* lookUp(std::span<const IORegister> table, uint16_t address) {
    auto it = std::lower_bound(table.begin(), table.end(), address,
                               [](const IORegister& r, uint16_t a) { return r.address < a; });
    // The search stops at the first row not below the address, which need not be the one wanted:
    // 0x01A in the Rabbit 2000 table stops at 0x020, SPD0R, and the comparison turns that into
    // null. The test for the end comes first, because there is no row to read there.
    return it != table.end() && it->address == address ? it->name : nullptr;
}

// True when the text begins with the name, in capitals or small letters, and the name is not just
// the beginning of a longer word. A text shorter than the name fails at its terminating zero,
// which equals no character of a name, so nothing beyond it is read.
bool matches(const char* name, const char* text) {
    size_t n = std::strlen(name);
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != name[i]) return false;
    // Without this, IL would be found at the start of ILX. Reading text[n] is within bounds, since
    // the n characters before it all matched and so none was the terminator. The cast is needed
    // because isalnum is defined only for unsigned char values and EOF.
    return !std::isalnum(static_cast<unsigned char>(text[n]));
}

}  // namespace

// Gives an empty string, not null, when the set has no register at the address, so the result can
// be printed or compared directly. The pointer refers to static data and must not be freed.
const char* ioRegisterName(IORegisterSet set, uint16_t address) {
    const char* name = nullptr;
    // Address minus 0x430 is the row number: 0x431 gives row 1, NCWR. This holds only while the
    // small table has exactly these two neighbouring addresses in this order.
    if (isRabbit4000(set) && (address == 0x430 || address == 0x431))
        name = kRabbit4000Singles[address - 0x430].name;
    // Once a name is known the remaining tables are passed over. The tables of a set cover
    // separate address ranges, so at most one can hold the address and their order does not change
    // the result.
    for (auto table : tablesOf(set).parts)
        if (!name) name = lookUp(table, address);
    return name ? name : "";
}

// On success position moves just past the name and address receives the register; on failure both
// keep their values, so the caller can go on to read the same text as something else. The name
// must start exactly at position, as blanks are not skipped. For the Z180 set, "icr+1" gives 0x03F
// and leaves position at "+1".
bool findIORegister(IORegisterSet set, const char*& position, uint16_t& address) {
    if (!position) return false;
    Tables t = tablesOf(set);
    // One slot more than the set itself has: the empty one in the middle keeps the order ascending
    // once the registers at 0x430 and 0x431 are filled in, after the main tables and before 0x500.
    std::span<const IORegister> order[5] = {t.parts[0], t.parts[1], {}, t.parts[2], t.parts[3]};
    if (isRabbit4000(set)) order[2] = kRabbit4000Singles;
    // The rows are sorted by address and not by name, so each is tried in turn. The first match
    // wins: BDCR stands at 0x00C and 0x01C in the Rabbit 4000 table, and the name gives 0x00C.
    for (auto table : order)
        for (const IORegister& r : table)
            if (matches(r.name, position)) {
                address = r.address;
                // The length of the table's name is also the length read from the text, since
                // matches compared them character by character.
                position += std::strlen(r.name);
                return true;
            }
    return false;
}

// Takes no register set, so one list answers for every caller. It ends at 0xF3, so any higher
// address, such as 0x200, gives false, and so does a named register that is not listed, such as
// 0x001, RTCCR.
bool isReadableRabbitRegister(uint16_t address) {
    return std::binary_search(std::begin(kReadableRabbit), std::end(kReadableRabbit), address);
}
