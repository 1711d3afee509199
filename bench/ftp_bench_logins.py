"""Sequential FTP logins for the benchmark: connect, USER, PASS, QUIT, one
after the other, and print the logins per second.

usage: ftp_bench_logins.py <port> <user> <password> <count> [tls]
With "tls" each login first secures the control channel (AUTH TLS).
"""
import ftplib
import ssl
import sys
import time


def main():
    port, user, password, count = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
    secure = len(sys.argv) > 5 and sys.argv[5] == "tls"
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    start = time.monotonic()
    for _ in range(count):
        client = ftplib.FTP_TLS(context=context) if secure else ftplib.FTP()
        client.connect("127.0.0.1", port, timeout=30)
        if secure:
            client.auth()
        client.login(user, password)
        client.quit()
    elapsed = time.monotonic() - start
    print("%.1f" % (count / elapsed))


if __name__ == "__main__":
    main()
