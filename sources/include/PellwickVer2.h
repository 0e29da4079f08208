/*
 * PellwickVer2.dll reaches the DataFlash memory of meters, over USB or as an image file.
 *
 * Every export has a function type here, named after it:
 *
 *     HMODULE library = LoadLibraryW(L"PellwickVer2.dll");
 *     PellwickOpenFile* openFile = (PellwickOpenFile*)GetProcAddress(library, "openFile");
 *
 * One meter or image is open at a time, for the whole process. Never call in from two threads at
 * once. Strings are zero-terminated UTF-16; one that has no single-byte form in the C runtime's
 * locale is refused. A null pointer that no contract allows is refused too: the call moves nothing
 * and leaves every device and entry as it was, and answers INVALID_ARGUMENT where it answers codes,
 * else false or 0. It may fail for another reason first, such as having no device open.
 */
#ifndef PELLWICK_VER2_H
#define PELLWICK_VER2_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

#ifdef _WIN32
#define PELLWICK_CALL __stdcall
#else
#define PELLWICK_CALL
#endif

/* The result codes. */
enum {
    PELLWICK_OK = 0,
    PELLWICK_BUSY = 1,
    PELLWICK_INVALID_ARGUMENT = 2,
    PELLWICK_NOT_FOUND = 3,
    PELLWICK_ALREADY_EXISTS = 4,
    PELLWICK_NOT_WRITABLE = 5,
    PELLWICK_OUT_OF_RANGE = 6,
    PELLWICK_WRONG_KIND = 7,
    PELLWICK_NOT_A_DIRECTORY = 8,
    PELLWICK_CHECK_FAILED = 9, /* a CRC does not match */
    PELLWICK_DAMAGED = 10,     /* a stored structure breaks its format */
    PELLWICK_OUT_OF_MEMORY = 11,
    PELLWICK_NOT_SUPPORTED = 12,
    PELLWICK_MEDIUM_ERROR = 14, /* the device failed a transfer, or a write never verified */
    PELLWICK_NO_SPACE = 15,
    PELLWICK_NOT_OPEN = 16,
    PELLWICK_BEYOND_END = 17,
    PELLWICK_ACCESS_DENIED = 19
};

/* ---- Finding meters ---- */

/* The capacities of getMeterDescription's arrays, in elements. */
enum {
    PELLWICK_VENDOR_LENGTH = 8,
    PELLWICK_PRODUCT_LENGTH = 16,
    PELLWICK_REVISION_LENGTH = 4,
    PELLWICK_SERIAL_LENGTH = 16,
    PELLWICK_MAX_DRIVES = 8
};

/* Looks for attached meters, replaces the list of meters and answers its length. */
typedef uint32_t PELLWICK_CALL PellwickGetMeterCount(void);

/*
 * Describes one meter of that list; false, with nothing written, for an index beyond it. A string
 * that fills its array has no terminator. `drives` receives the meter's drive letters and then
 * zeros; `driveCount` counts them all, also those for which `drives` has no room.
 */
typedef bool PELLWICK_CALL PellwickGetMeterDescription(uint32_t index, wchar_t* vendor,
                                                       wchar_t* product, wchar_t* revision,
                                                       wchar_t* serial, uint16_t* vid,
                                                       uint16_t* pid, uint8_t* driveCount,
                                                       uint16_t* drives);

/* ---- Opening and closing ---- */

/*
 * Both open calls leave an open device alone when the new one cannot be reached, and release it
 * otherwise. A device that does not deliver the pages of its FLAT headers, or whose partition
 * cannot be mounted, fails the call and leaves nothing open.
 */

/*
 * Opens and locks the meter whose drive letter is the string's first character, and mounts its
 * FLAT partition if it has one.
 */
typedef bool PELLWICK_CALL PellwickOpen(const wchar_t* drive);

enum {
    PELLWICK_MODE_FLAT = 'A', /* the image must hold a FLAT partition, which is mounted */
    PELLWICK_MODE_RAW = 'B'   /* the image must hold none */
};

/*
 * Opens an existing image file, whose length must be that of an AT45 memory. Answers 1 or 0, not a
 * result code. Only the mode's low byte counts; one that does not suit the image leaves nothing
 * open.
 */
typedef int32_t PELLWICK_CALL PellwickOpenFile(const wchar_t* path, int32_t mode);

/* Releases the open device, if there is one. Always true. */
typedef bool PELLWICK_CALL PellwickClose(void);

/* ---- Raw pages ---- */

/* A raw page. Its last two bytes are its CRC. */
enum { PELLWICK_PAGE_BYTES = 1056 };

/* The open device's geometry, or NOT_OPEN. A page has 264, 528 or 1056 bytes. */
typedef int32_t PELLWICK_CALL PellwickDiskInfo(int32_t ignored, uint32_t* pageCount,
                                               uint32_t* pageSize);

/* The first page behind the FLAT partition. NOT_FOUND without a valid one. */
typedef int32_t PELLWICK_CALL PellwickFirstRawPageNumber(int32_t ignored, uint32_t* first);

/*
 * NOT_FOUND without an open device, OUT_OF_RANGE for a page beyond it, MEDIUM_ERROR when it fails
 * or has smaller pages. With CHECK_FAILED the bytes are delivered all the same. A stored CRC of 0
 * always passes.
 */
typedef int32_t PELLWICK_CALL PellwickReadRawPage(int32_t ignored, uint32_t page, uint8_t* buffer);

/*
 * Stores the CRC into the buffer and writes the page, without reading it back. ACCESS_DENIED on a
 * device that held a FLAT partition when it was opened; otherwise fails as readRawPage does.
 */
typedef int32_t PELLWICK_CALL PellwickWriteRawPage(int32_t ignored, uint32_t page, uint8_t* buffer);

/* ---- Entries ---- */

/*
 * The entries are the names that the FLAT directory lists; no call adds one. An entry is addressed
 * by any four characters followed by its name, such as L"A:0/Settings.arch": 26 characters at most,
 * the last being neither '/' nor ':'.
 *
 * The calls that answer a code give NOT_OPEN without an open device, NOT_FOUND without a FLAT
 * partition or for a name that is not listed, INVALID_ARGUMENT for a malformed name, and
 * CHECK_FAILED, DAMAGED or MEDIUM_ERROR for trouble with the memory. A buffer may be null when
 * its length is 0.
 */

/* Makes the entry exist, empty. ALREADY_EXISTS when it does. */
typedef int32_t PELLWICK_CALL PellwickCreateEntry(const wchar_t* name);

/* NOT_FOUND when the entry does not exist. */
typedef int32_t PELLWICK_CALL PellwickRemoveEntry(const wchar_t* name);

/*
 * Creates the entry if need be, and then replaces its first `length` bytes. An entry never
 * shrinks: remove it first to store less. A write that fails or is cut off leaves the content
 * wholly old or wholly new. NO_SPACE when the entry's ring of 256 KiB cannot hold the old and the
 * new content of all its entries at once. The pages of a removed entry may count as old content
 * until the next write in its ring, for which a length of 0 will do.
 */
typedef int32_t PELLWICK_CALL PellwickWriteEntry(const wchar_t* name, const void* data,
                                                 uint32_t length);

/*
 * Reads exactly `length` bytes. NOT_FOUND when the entry does not exist, INVALID_ARGUMENT for an
 * offset of 2^31 or more, BEYOND_END for one beyond the size, OUT_OF_RANGE when fewer bytes remain.
 */
typedef int32_t PELLWICK_CALL PellwickReadEntry(const wchar_t* name, void* buffer, uint32_t offset,
                                                uint32_t length);

/* False for every failure too. */
typedef bool PELLWICK_CALL PellwickIsExist(const wchar_t* name);

/*
 * The entry's size in bytes. Beware that two failures answer their codes, which look like sizes:
 * NOT_OPEN and INVALID_ARGUMENT. Every other failure answers 0. Ask isExist first.
 */
typedef uint32_t PELLWICK_CALL PellwickGetSize(const wchar_t* name);

/* ---- Whole memories ---- */

/*
 * An image is the memory's pages back to back. Both transfers need a getMeterCount that found a
 * meter, and refuse for good once the process has called open or openFile. They stop and answer
 * false at the first part that fails.
 */

/* Hears the percentage of bytes done, 0 to 100, on the caller's thread whenever it changes. */
typedef void PELLWICK_CALL PellwickProgressCallback(int32_t percent);

/* Null stops the reports. */
typedef void PELLWICK_CALL PellwickSetProgressCallback(PellwickProgressCallback* callback);

/* Writes a whole number of pages into the meter, from page 0 on. */
typedef bool PELLWICK_CALL PellwickDownload(const wchar_t* drive, const void* image,
                                            uint32_t length);

/*
 * With a null buffer, stores the memory's size in bytes in `size`. Otherwise reads the whole memory
 * into the buffer, which must be that large: `size` is not consulted.
 */
typedef bool PELLWICK_CALL PellwickUpload(const wchar_t* drive, void* buffer, uint32_t* size);

/* ---- Checking the binding ---- */

/* Three times the argument, wrapping; or, once, a result code that the library has pending. */
typedef int32_t PELLWICK_CALL PellwickMultiply3(int32_t a);

#ifdef __cplusplus
}
#endif

#endif
