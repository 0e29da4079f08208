/* Formats a blank image of a meter's memory, stores an entry in it and reads it back, with nothing
 * but the DLL's exports. The image is left in the current folder. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "PellwickVer2.h"

#define IMAGE "example.img"
#define ENTRY "A:0/Settings.arch"

enum { IMAGE_PAGES = 8192, DIRECTORY_PAGE = 1, HEADER_COPY_PAGE = 2 };

/* Where the FLAT format keeps its fields. They are little-endian, like this host. */
enum { NAME_AT = 8, LAST_RING_AT = 76, COPY_PAGE_AT = 84, DIRECTORY_RING_AT = 88 };
enum { HEADER_FIELD_BYTES = 96, TYPE_AT = 1052, LAST_RING = 7 };
enum { HEADER_TYPE = 0xF000, DIRECTORY_TYPE = 0xF100 };

static PellwickOpenFile* openFile;
static PellwickClose* closeDevice;
static PellwickWriteRawPage* writeRawPage;
static PellwickWriteEntry* writeEntry;
static PellwickReadEntry* readEntry;
static PellwickGetSize* getSize;

static void check(bool succeeded, const char* step) {
    if (succeeded) return;
    fprintf(stderr, "Failed to %s\n", step);
    exit(EXIT_FAILURE);
}

typedef void AnyFunction(void);

static AnyFunction* findExport(HMODULE library, const char* name) {
    const FARPROC function = GetProcAddress(library, name);
    check(function != NULL, "find an export");
    return (AnyFunction*)function;
}

static void loadLibrary(void) {
    const HMODULE library = LoadLibraryW(L"PellwickVer2.dll");
    check(library != NULL, "load PellwickVer2.dll");
    openFile = (PellwickOpenFile*)findExport(library, "openFile");
    closeDevice = (PellwickClose*)findExport(library, "close");
    writeRawPage = (PellwickWriteRawPage*)findExport(library, "writeRawPage");
    writeEntry = (PellwickWriteEntry*)findExport(library, "writeEntry");
    readEntry = (PellwickReadEntry*)findExport(library, "readEntry");
    getSize = (PellwickGetSize*)findExport(library, "getSize");
}

static void makeBlankImage(void) {
    uint8_t erased[PELLWICK_PAGE_BYTES];
    memset(erased, 0xFF, sizeof erased);
    FILE* file = fopen(IMAGE, "wb");
    check(file != NULL, "create the image");
    for (int page = 0; page < IMAGE_PAGES; ++page) {
        check(fwrite(erased, sizeof erased, 1, file) == 1, "fill the image");
    }
    check(fclose(file) == 0, "close the image");
    printf("Made %s: %d blank pages of %d bytes\n", IMAGE, IMAGE_PAGES, PELLWICK_PAGE_BYTES);
}

static void startPage(uint8_t* page, uint16_t type) {
    memset(page, 0xFF, PELLWICK_PAGE_BYTES);
    memcpy(page + TYPE_AT, &type, sizeof type);
}

static void storeField(uint8_t* page, size_t at, uint32_t value) {
    memcpy(page + at, &value, sizeof value);
}

static void format(void) {
    uint8_t page[PELLWICK_PAGE_BYTES];
    check(openFile(L"" IMAGE, PELLWICK_MODE_RAW), "open the blank image");

    startPage(page, HEADER_TYPE);
    memset(page, 0, HEADER_FIELD_BYTES);
    strcpy((char*)page, "FLAT");
    strcpy((char*)page + NAME_AT, "Example");
    storeField(page, LAST_RING_AT, LAST_RING);
    storeField(page, COPY_PAGE_AT, HEADER_COPY_PAGE);
    storeField(page, DIRECTORY_RING_AT, LAST_RING);
    check(writeRawPage(0, 0, page) == PELLWICK_OK, "write the header");
    check(writeRawPage(0, HEADER_COPY_PAGE, page) == PELLWICK_OK, "write the header's copy");

    startPage(page, DIRECTORY_TYPE);
    check(writeRawPage(0, DIRECTORY_PAGE, page) == PELLWICK_OK, "write the empty directory");

    closeDevice();
    printf("Mode B: wrote the header pair and an empty page 1\n");
}

static void store(const char* text) {
    const uint32_t length = strlen(text);
    check(openFile(L"" IMAGE, PELLWICK_MODE_FLAT), "mount the image");
    check(writeEntry(L"" ENTRY, text, length) == PELLWICK_OK, "write the entry");
    closeDevice();
    printf("Mode A: wrote %u bytes to %s\n", length, ENTRY);
}

static void readBack(const char* expected) {
    char text[64] = {0};
    check(openFile(L"" IMAGE, PELLWICK_MODE_FLAT), "mount the image again");
    const uint32_t size = getSize(L"" ENTRY);
    check(size < sizeof text, "fit the entry into the buffer");
    check(readEntry(L"" ENTRY, text, 0, size) == PELLWICK_OK, "read the entry");
    closeDevice();
    printf("Reopened: read %u bytes: %s\n", size, text);
    check(strcmp(text, expected) == 0, "get the same text back");
}

int main(void) {
    const char* const text = "range=20V; interval=5s";
    loadLibrary();
    makeBlankImage();
    format();
    store(text);
    readBack(text);
    return EXIT_SUCCESS;
}
