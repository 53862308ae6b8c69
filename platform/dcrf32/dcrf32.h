#ifndef TOMBRA_DCRF32_H
#define TOMBRA_DCRF32_H

/*
 * The card-reader library of the printer's chip encoder.
 *
 * dc_init returns a device handle (0 or -1: failed); every other call takes
 * that handle first and returns a signed 16-bit status, 0 for success.
 * Hexadecimal texts are NUL-terminated upper-case ASCII, two digits a byte.
 * Output buffers must hold what each call documents.
 *
 * Failure statuses:
 *    1  no card, or the card is not selected
 *    4  authentication or PIN refused
 *  -64  read refused or out of range
 *  -65  write refused
 *  100  malformed hexadecimal text or length
 *   -1  command not valid for the card's kind
 *  -32  bad handle or port
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t DC_HANDLE;

/* port: 100 the USB reader, n - 1 the serial port COMn. */
DC_HANDLE dc_init(int16_t port, int32_t baud);
int16_t dc_exit(DC_HANDLE icdev);
int16_t dc_beep(DC_HANDLE icdev, uint16_t msec);
/* Switches the RF field off and on again: no card stays selected. */
int16_t dc_reset(DC_HANDLE icdev, uint16_t msec);
/* 'A' or 'B': the card family that later selections look for. */
int16_t dc_config_card(DC_HANDLE icdev, unsigned char cardType);
/* Selects the type A card in the field; uid receives its UID as hex text
 * (at most 20 digits and a NUL), *length its number of bytes. 1: no card. */
int16_t dc_card_n_hex(DC_HANDLE icdev, unsigned char mode, uint32_t *length, char *uid);
int16_t dc_RfCrcModeConfig(DC_HANDLE icdev, unsigned char txCrc, unsigned char rxCrc);
/* The kind of the contactless card in the field: 0x11 type A CPU, 0x13
 * Mifare Classic 1K, 0x14 Mifare Classic 4K, 0x15 Ultralight/NTAG, 0x21 type
 * B CPU, 0x22 type B memory; negative: no card. */
int16_t dc_RfGetCardType(DC_HANDLE icdev);

/* Mifare Classic. mode 0 key A, 4 key B; key as 12 hex digits. */
int16_t dc_authentication_pass_hex(DC_HANDLE icdev, unsigned char mode, unsigned char sector,
                                   const char *key);
/* One block as 32 hex digits and a NUL (buffer of 33 bytes or more); on a
 * tag four pages from the page given. */
int16_t dc_read_hex(DC_HANDLE icdev, unsigned char address, char *data);
/* data: 32 hex digits; a tag's page takes the first 8. */
int16_t dc_write_hex(DC_HANDLE icdev, unsigned char address, const char *data);

/* NTAG/Ultralight pages; flag 255 and length 4. A read gives 16 bytes from
 * the page on (rolling over to page 0) as 32 hex digits and a NUL; a write
 * takes the first 8 of its hex digits for the page. */
int16_t dc_read2_hex(DC_HANDLE icdev, unsigned char flag, unsigned char length, unsigned char page,
                     char *data);
int16_t dc_write2_hex(DC_HANDLE icdev, unsigned char flag, unsigned char length, unsigned char page,
                      const char *data);

/* Contact cards. dc_CheckCard gives the kind of the card in the contact
 * slot: 8 SLE4442, 9 SLE4428, 21-26 24C01/02/04/08/16/64, 30 T=0 CPU, 31 T=1
 * CPU; negative: no card. */
int16_t dc_CheckCard(DC_HANDLE icdev);
/* PIN: 6 hex digits (SLE4442) or 4 (SLE4428). */
int16_t dc_verifypin_4442_hex(DC_HANDLE icdev, const char *pin);
int16_t dc_verifypin_4428_hex(DC_HANDLE icdev, const char *pin);
int16_t dc_changepin_4442_hex(DC_HANDLE icdev, const char *pin);
int16_t dc_changepin_4428_hex(DC_HANDLE icdev, const char *pin);
/* The PIN of an unlocked card as hex text (buffer of 32 bytes). */
int16_t dc_readpin_4442_hex(DC_HANDLE icdev, char *pin);
int16_t dc_readpin_4428_hex(DC_HANDLE icdev, char *pin);
/* The PIN attempts left (0 or more), or a negative status. */
int16_t dc_readpincount_4442(DC_HANDLE icdev);
int16_t dc_readpincount_4428(DC_HANDLE icdev);
/* count bytes from offset as hex text (buffer of 2 * count + 1 bytes). */
int16_t dc_read_4442_hex(DC_HANDLE icdev, int16_t offset, int16_t count, char *data);
int16_t dc_read_4428_hex(DC_HANDLE icdev, int16_t offset, int16_t count, char *data);
/* The SLE4442's protection memory: 32 bits for bytes 0-31 of the main
 * memory, bit i % 8 of byte i / 8 for byte i, 0 where the byte is protected
 * for good; as 8 hex digits and a NUL (buffer of 9 bytes or more). The card
 * answers it without its PIN. */
int16_t dc_readprotect_4442_hex(DC_HANDLE icdev, char *data);
/* count bytes from offset of an SLE4428 with their protection bits: data as
 * dc_read_4428_hex; protection as hex text of (count + 7) / 8 bytes, bit
 * i % 8 of byte i / 8 for the byte at offset + i, 0 where it is protected
 * (buffer of 2 * ((count + 7) / 8) + 1 bytes). Without the PIN. */
int16_t dc_readprotect_4428_hex(DC_HANDLE icdev, int16_t offset, int16_t count, char *data, char *protection);
/* length counts the hexadecimal characters of data (even). */
int16_t dc_write_4442_hex(DC_HANDLE icdev, int16_t offset, int16_t length, const char *data);
int16_t dc_write_4428_hex(DC_HANDLE icdev, int16_t offset, int16_t length, const char *data);

#ifdef __cplusplus
}
#endif

#endif /* TOMBRA_DCRF32_H */
