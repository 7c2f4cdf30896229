#!/usr/bin/env python3
"""docs/DEPLOY.md's files, tried for real.

    deploy_test.py --hall BREVANOX-HALL --game BREVANOX nginx|systemd

nginx    docs/deploy/nginx-brevanox-hall.conf in a private nginx (an unprivileged process on
         free loopback ports, a certificate made here by openssl) in front of a real
         brevanox-hall: HTTPS and HTTP/2 through to the hall, the sender the hall saw, the
         figures kept from the outside, plain HTTP sent to HTTPS.
systemd  docs/deploy/brevanox-hall.service through `systemd-analyze verify`.

Each exits 77 (skipped, with the reason) where its tools are not installed: `make test`
installs nginx (scripts/setup.sh); systemd-analyze comes with systemd.
"""
import argparse
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
DEPLOY = ROOT / "docs" / "deploy"
SKIPPED = 77
NOBODY = 65534


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(SKIPPED)


def fail(reason):
    print(f"FAILED: {reason}")
    sys.exit(1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, process, what, seconds=10):
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        if process.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                return True
        except OSError:
            time.sleep(0.02)
    return False


def replaced(text, old, new, count=1):
    """`text` with `old` made `new`: the file must hold it exactly `count` times, or the test
    and the committed file have drifted apart."""
    if text.count(old) != count:
        fail(f"the committed configuration no longer holds {old!r} {count} time(s)")
    return text.replace(old, new)


def curl(*arguments):
    done = subprocess.run(["curl", "--silent", "--show-error", "--max-time", "10", *arguments],
                          capture_output=True, text=True)
    if done.returncode != 0:
        fail(f"curl {' '.join(arguments)}: {done.stderr.strip()}")
    return done.stdout


def logged_senders(access_log, path):
    senders = []
    for line in access_log.read_text().splitlines():
        fields = line.split(" ")
        if len(fields) == 7 and fields[3] == path:
            senders.append((fields[1], fields[4]))
    return senders


def test_nginx(hall_binary, game):
    nginx = shutil.which("nginx") or ("/usr/sbin/nginx" if os.path.exists("/usr/sbin/nginx") else None)
    if not nginx:
        skip("nginx is not installed (make test installs it with scripts/setup.sh)")
    for tool in ("openssl", "curl"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    if "HTTP2" not in subprocess.run(["curl", "--version"], capture_output=True, text=True).stdout:
        skip("this curl speaks no HTTP/2")

    directory = pathlib.Path(tempfile.mkdtemp(prefix="brevanox-deploy-"))
    hall = web = None
    try:
        os.chmod(directory, 0o755)
        site = directory / "nginx"
        site.mkdir()
        certificate, key = site / "cert.pem", site / "key.pem"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
                        "-subj", "/CN=hall.example.org",
                        "-addext", "subjectAltName=DNS:hall.example.org",
                        "-keyout", str(key), "-out", str(certificate)],
                       check=True, capture_output=True)

        hall_port, https_port, http_port = free_port(), free_port(), free_port()
        access_log = directory / "access.log"
        hall_log = open(directory / "hall.log", "w")
        hall = subprocess.Popen(
            [hall_binary, "--listen", f"127.0.0.1:{hall_port}", "--database",
             f"sqlite:{directory / 'hall.db'}", "--scratch", str(directory), "--game", game,
             "--trusted-proxy", "127.0.0.1", "--access-log", str(access_log)],
            stdout=hall_log, stderr=hall_log)
        if not wait_for_port(hall_port, hall, "brevanox-hall"):
            fail("brevanox-hall did not start: " + (directory / "hall.log").read_text())

        # The committed site, with only its addresses, ports and certificate made this test's:
        # no port of this machine's but two free loopback ones.
        text = (DEPLOY / "nginx-brevanox-hall.conf").read_text()
        text = replaced(text, "server 127.0.0.1:8080;", f"server 127.0.0.1:{hall_port};")
        text = replaced(text, "    listen 80;\n    listen [::]:80;\n",
                        f"    listen 127.0.0.1:{http_port};\n")
        text = replaced(text, "    listen 443 ssl http2;\n    listen [::]:443 ssl http2;\n",
                        f"    listen 127.0.0.1:{https_port} ssl http2;\n")
        text = replaced(text, "/etc/letsencrypt/live/hall.example.org/fullchain.pem",
                        str(certificate))
        text = replaced(text, "/etc/letsencrypt/live/hall.example.org/privkey.pem", str(key))
        (site / "site.conf").write_text(text)
        temp = "\n".join(f"    {kind}_temp_path {site / kind};"
                         for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        (site / "nginx.conf").write_text(f"""daemon off;
worker_processes 1;
pid {site / 'nginx.pid'};
error_log {site / 'error.log'} notice;
events {{ worker_connections 64; }}
http {{
    access_log off;
{temp}
    include {site / 'site.conf'};
}}
""")
        command = [nginx, "-p", str(site), "-c", str(site / "nginx.conf"), "-e",
                   str(site / "error.log")]
        if os.geteuid() == 0:
            # As nobody, never as root: its own folder is all it writes.
            for path in [site, *site.iterdir()]:
                os.chown(path, NOBODY, NOBODY)
            command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                       *command]
        checked = subprocess.run([*command, "-t"], capture_output=True, text=True)
        if checked.returncode != 0:
            fail("nginx -t: " + checked.stderr)
        web = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if not wait_for_port(https_port, web, "nginx"):
            fail("nginx did not start: " + (site / "error.log").read_text())

        https = f"https://hall.example.org:{https_port}"
        tls = ["--cacert", str(certificate), "--resolve", f"hall.example.org:{https_port}:127.0.0.1",
               "--interface", "127.0.0.9"]
        # A player on 127.0.0.9 who names another address itself.
        answer = curl(*tls, "--http2", "-H", "X-Forwarded-For: 198.51.100.66",
                      "-w", "\n%{http_version} %{http_code}", f"{https}/api/v1/boards")
        body, version = answer.rsplit("\n", 1)
        if version != "2 200" or '"id":"main"' not in body:
            fail(f"GET /api/v1/boards over HTTP/2: {version}: {body}")
        # A run's body goes through to the hall, which answers it itself.
        answer = curl(*tls, "--http2", "-X", "POST", "-H", "Content-Type: application/octet-stream",
                      "--data-binary", "BREVANOX REPLAY\n", "-w", "\n%{http_version} %{http_code}",
                      f"{https}/api/v1/runs")
        body, version = answer.rsplit("\n", 1)
        if version != "2 400" or "Brevanox-Player" not in body:
            fail(f"POST /api/v1/runs over HTTP/2: {version}: {body}")
        # The figures: never through the proxy; on loopback to the hall itself.
        version = curl(*tls, "--http2", "-o", "/dev/null", "-w", "%{http_version} %{http_code}",
                       f"{https}/metrics")
        if version != "2 404":
            fail(f"/metrics through nginx: {version}")
        figures = curl(f"http://127.0.0.1:{hall_port}/metrics")
        if 'brevanox_hall_requests_total{route="boards",status="200"}' not in figures:
            fail("the hall's figures do not count the requests: " + figures)
        # Plain HTTP is sent to HTTPS.
        redirect = curl("-o", "/dev/null", "-w", "%{http_code} %{redirect_url}",
                        "-H", "Host: hall.example.org", f"http://127.0.0.1:{http_port}/hall")
        if redirect != "301 https://hall.example.org/hall":
            fail(f"plain HTTP: {redirect}")

        hall.send_signal(signal.SIGTERM)
        hall.wait(timeout=30)
        hall = None
        seen = logged_senders(access_log, "/api/v1/boards")
        if ("127.0.0.9", "200") not in seen:
            fail(f"the hall saw the senders {seen} for /api/v1/boards, not the player's 127.0.0.9")
        if logged_senders(access_log, "/api/v1/runs") != [("127.0.0.9", "400")]:
            fail(f"the run's sender: {logged_senders(access_log, '/api/v1/runs')}")
        print("nginx: HTTP/2 over TLS through to brevanox-hall; the hall saw the player's "
              "127.0.0.9, not the address it wrote itself; /metrics kept from the outside")
    finally:
        for process in (web, hall):
            if process is not None and process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=15)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(directory, ignore_errors=True)


def test_systemd(hall_binary, game):
    if not shutil.which("systemd-analyze"):
        skip("systemd-analyze is not installed (systemd is not on this machine)")
    unit = (DEPLOY / "brevanox-hall.service").read_text()
    with tempfile.TemporaryDirectory(prefix="brevanox-unit-") as directory:
        # The unit as installed names the installed programs; here, the build's.
        unit = replaced(unit, "/usr/local/bin/brevanox-hall", hall_binary)
        unit = replaced(unit, "/usr/local/games/brevanox", game)
        path = pathlib.Path(directory) / "brevanox-hall.service"
        path.write_text(unit)
        done = subprocess.run(["systemd-analyze", "verify", "--man=no", str(path)],
                              capture_output=True, text=True)
        said = (done.stdout + done.stderr).strip()
        if done.returncode != 0 or said:
            fail(f"systemd-analyze verify: exit {done.returncode}: {said}")
    print("systemd: docs/deploy/brevanox-hall.service verifies clean")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--hall", required=True)
    parser.add_argument("--game", required=True)
    parser.add_argument("which", choices=["nginx", "systemd"])
    args = parser.parse_args()
    {"nginx": test_nginx, "systemd": test_systemd}[args.which](args.hall, args.game)


if __name__ == "__main__":
    main()
