"""Poser's view in the demo's machine: the camera of each redraw, and where it puts a
point of the scene on the screen.

The Poser side (the stand-in `poser` module under Quorvel.py, or the plain demo's
stand-in peer) writes its camera to a view file at every redraw; the simulated
document window draws a small scene standing on the marker from the newest one
(sim/scenario/poser_view.cpp).  The file is replaced in one rename, so the window
never reads half of one:

    quorvel-poser-view 1
    background R G B        (0 to 1)
    focal F                 (mm)
    frame_width W           (mm across the view's width that the focal length refers to)
    world m00 ... m33       (WorldMatrix(): four rows, the translation in the fourth)
    end

Poser's rule, as the stand-in applies it: a view W pixels wide has a focal length of
focal / frame_width * W pixels, its centre in the middle of the view, +Y up, looking
along the camera's -Z.  Plain Python, and Python 2's grammar too: the stand-in Poser
module imports it.
"""

import os

# Poser's frame: the focal length is for a 36 mm wide frame across the view.
FRAME_WIDTH_MM = 36.0
# Poser's native unit.
MM_PER_PNU = 2621.28


def view_text(world, focal, frame_width, background):
    rows = [" ".join(repr(float(v)) for v in row) for row in world]
    return ("quorvel-poser-view 1\nbackground %s\nfocal %r\nframe_width %r\nworld %s\nend\n"
            % (" ".join(repr(float(v)) for v in background), float(focal), float(frame_width),
               " ".join(rows)))


def write_view(path, world, focal, frame_width, background):
    """Replaces the view file in one step."""
    tmp = "%s.%d.tmp" % (path, os.getpid())
    with open(tmp, "w") as f:
        f.write(view_text(world, focal, frame_width, background))
    os.rename(tmp, path)


def marker_point(x_mm, y_mm, up_mm=0.0):
    """A point given in the marker's millimetres, in Poser's world: the marker at the
    origin on the floor, its x along X, its normal along Y and its y along -Z."""
    return (x_mm / MM_PER_PNU, up_mm / MM_PER_PNU, -y_mm / MM_PER_PNU)


def marker_corners(width_mm):
    """The marker's four corners in its own millimetres, in the order the tool's
    marker library numbers a marker's corners face-on: top left, top right, bottom
    right, bottom left (x right, y up)."""
    h = width_mm / 2.0
    return [(-h, h), (h, h), (h, -h), (-h, -h)]


def project(world, focal, frame_width, width, height, point):
    """Where a world point lands in a view of width x height pixels (from its top-left
    corner, a pixel's centre at +0.5), or None behind the camera."""
    axes = [world[r][:3] for r in range(3)]
    origin = world[3][:3]
    d = [point[i] - origin[i] for i in range(3)]
    c = [sum(d[i] * axes[r][i] for i in range(3)) for r in range(3)]
    if -c[2] <= 0.0004:
        return None
    f = focal / frame_width * width
    return (width / 2.0 + f * c[0] / -c[2], height / 2.0 - f * c[1] / -c[2])
