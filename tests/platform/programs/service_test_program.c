/* A stand-in service for the service-manager tests. It writes its process
 * id, its command line (one argument a line) and the number of descriptors
 * above standard error it inherited to the file named by
 * QUILLMAR_TEST_SERVICE_RECORD (when set), then waits for a signal.
 * "--ignore-term" makes it ignore SIGTERM, so only SIGKILL ends it. */

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--ignore-term") == 0)
            signal(SIGTERM, SIG_IGN);

    int inherited = 0;
    for (int fd = 3; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1)
            ++inherited;

    const char* record = getenv("QUILLMAR_TEST_SERVICE_RECORD");
    if (record && *record) {
        char temp[4096];
        if (snprintf(temp, sizeof temp, "%s.tmp", record) >= (int)sizeof temp)
            return 2;
        FILE* out = fopen(temp, "w");
        if (!out)
            return 2;
        fprintf(out, "pid=%ld\n", (long)getpid());
        for (int i = 0; i < argc; ++i)
            fprintf(out, "%s\n", argv[i]);
        fprintf(out, "inherited=%d\n", inherited);
        if (fclose(out) != 0 || rename(temp, record) != 0)
            return 2;
    }
    for (;;)
        pause();
}
