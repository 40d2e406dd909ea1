/* bench/process/RepReader.c - The floor for kivrep list: read a repository file and print one
 * line per entry (its number, FRNM, VRID and MDNM), trusting the bytes. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Builds the value byte by byte, low byte first, so p needs no alignment and the host's byte order
   doesn't matter: 01 02 00 00 gives 513. */
static uint32_t get32(const unsigned char *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint32_t tag(const char *t) {
    return get32((const unsigned char *)t);
}

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    FILE *f = fopen(argv[1], "rb");
    if (!f || fseek(f, 0, SEEK_END) != 0)
        return 1;
    long size = ftell(f);
    rewind(f);
    unsigned char *b = malloc((size_t)size);
    if (!b || fread(b, 1, (size_t)size, f) != (size_t)size)
        return 1;
    fclose(f);
    uint32_t count = get32(b + 8), at = get32(b + 12);
    const uint32_t want[3] = {tag("FRNM"), tag("VRID"), tag("MDNM")};
    printf("%s: %u entries\n", argv[1], count);
    for (uint32_t e = 0; e < count; ++e) {
        /* The offsets read below count from m, the entry's own start, not from the file's. */
        const unsigned char *m = b + at;
        uint32_t n = get32(m + 4);
        const char *text[3] = {"-", "-", "-"};
        for (uint32_t i = 0; i < n; ++i) {
            /* The table of record offsets starts at byte 8 of the entry, so i = 2 reads its offset
               at m + 16. */
            const unsigned char *r = m + get32(m + 8 + 4 * i);
            /* A tag that is absent leaves "-"; of repeated ones the last wins. */
            for (int k = 0; k < 3; ++k)
                if (get32(r) == want[k])
                    text[k] = (const char *)(m + get32(r + 13));
        }
        printf("%u  \"%s\"  \"%s\"  \"%s\"\n", e, text[0], text[1], text[2]);
        /* An entry's first word is its distance to the next one. */
        at += get32(m);
    }
    free(b);
    return fflush(stdout) == 0 ? 0 : 1;
}
