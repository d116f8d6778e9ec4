"""Kills a model save at random points, as a crash or a power cut's end of
the process would, and checks what the user is left with.

  save_crash_test.py WRITER

WRITER is model_save_writer. Twenty times, over an existing model and to a
new path by turns, a save is started and killed with SIGKILL after a random
delay within the time a whole save takes. The destination must then be the
old file, byte for byte (or still missing), or the whole new model; the next
save, let run, must succeed and leave nothing in the folder but the model.
"""
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

RUNS = 20
FACES = 40000


def save(writer, path, label):
    """A save left to finish: its seconds from "ready" to the end."""
    process = subprocess.Popen([writer, 'save', path, str(FACES), label], stdout=subprocess.PIPE, text=True)
    assert process.stdout.readline() == 'ready\n'
    start = time.monotonic()
    out, _ = process.communicate()
    assert process.returncode == 0, out
    return time.monotonic() - start


def check(writer, path):
    """(result, label, faces, hash) of the model at the path."""
    out = subprocess.run([writer, 'check', path], stdout=subprocess.PIPE, text=True, check=True).stdout.split()
    return int(out[0]), out[1] if len(out) > 3 else '', int(out[-2]), out[-1]


def main(writer):
    seed = int(os.environ.get('SAVE_CRASH_SEED', time.time_ns() % 1000000))
    rng = random.Random(seed)
    print('seed', seed)
    with tempfile.TemporaryDirectory() as folder:
        reference = os.path.join(folder, 'reference.qdx')
        whole = save(writer, reference, 'new')
        new = check(writer, reference)
        assert new[:3] == (0, 'new', FACES), new
        os.remove(reference)
        save(writer, os.path.join(folder, 'old.qdx'), 'old')
        with open(os.path.join(folder, 'old.qdx'), 'rb') as f:
            old_bytes = f.read()
        os.remove(os.path.join(folder, 'old.qdx'))
        print('a whole save takes %.3f s' % whole)

        outcomes = {'old': 0, 'new': 0, 'missing': 0}
        for run in range(RUNS):
            existing = run % 2 == 0
            target = os.path.join(folder, 'house.qdx')
            if existing:
                with open(target, 'wb') as f:
                    f.write(old_bytes)
            delay = rng.uniform(0, whole * 1.2)
            process = subprocess.Popen([writer, 'save', target, str(FACES), 'new'], stdout=subprocess.PIPE,
                                       text=True)
            assert process.stdout.readline() == 'ready\n'
            time.sleep(delay)
            process.send_signal(signal.SIGKILL)
            process.communicate()

            what = 'run %d (%s, killed after %.3f s)' % (run, 'over a model' if existing else 'to a new path', delay)
            if not os.path.exists(target):
                assert not existing, what + ': the old model is gone'
                outcomes['missing'] += 1
            else:
                with open(target, 'rb') as f:
                    data = f.read()
                if existing and data == old_bytes:
                    outcomes['old'] += 1
                else:
                    assert check(writer, target) == new, what + ': neither the old file nor the whole new one'
                    outcomes['new'] += 1

            save(writer, target, 'new')
            assert sorted(os.listdir(folder)) == ['house.qdx'], what + ': left behind: %s' % os.listdir(folder)
            assert check(writer, target) == new, what + ': the next save'
            os.remove(target)
        print('outcomes:', outcomes)


if __name__ == '__main__':
    main(sys.argv[1])
