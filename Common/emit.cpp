/*
 * Geometry emission of the RS-274X writer.
 *
 * What is written: D02 moves, D01 draws and D03 flashes with modal X and Y
 * words in thousandths of an inch ("%.0f" of 1000 times the drawing's inch
 * value); each circular arc as "G75*" then "G02" or "G03" with X, Y and the
 * signed centre offsets I and J on one line; regions between "G36*" and
 * "G37*".  Never written: G01, G74, incremental coordinates.  Curves the
 * format cannot hold are approximated: an ellipse by the obround of its
 * bounding box, a cubic Bezier segment by ten straight chords.
 *
 * A fill in the background colour under a visible pen (clear and
 * penVisible both 1) is written twice: a clear region, then "%LPD*%" and a
 * dark outline.
 *
 * The standard form (gerberwriter.h) writes millionths of the file's unit
 * (the drawing's value times 10^6 / magnification) and draws what the
 * drawing paints, where the host's form does not: a straight draw after
 * an arc first sets "G01" again (the host's form leaves the file in
 * circular mode), a line from a point to itself is a draw to its point (a
 * dot of the aperture; the host's form writes nothing for it), and so is an
 * arc of no sweep (the host's form writes a full circle), a polygon's
 * contour is closed back to its first point, and an arc's ends are turned
 * from its angles with pi in double precision (the host's form rounds it to
 * single precision, which moves the end of a 10 mm arc by a micrometre).  A path point of an unknown kind, or a line or Bezier
 * segment without a point before it, is skipped, as is a Bezier segment
 * whose points run past the end of the arrays.
 */
#include "emit.h"

#include <math.h>

#include "../host/VectorKernel.h"
#include "results.h"

#define MODULE_TAG L"Common/emit"

/* Pi as the host's form turns angles into radians with it, rounded to
 * single precision; the standard form takes it in double precision, so that
 * an arc's ends are where its angles put them. */
#define ARC_PI 3.1415927410125732
#define STANDARD_ARC_PI 3.14159265358979323846

/* The operation codes of a coordinate block: D01 draws to the point, D02
 * moves to it. */
enum Operation { OperationDraw = 1, OperationMove = 2 };

/* Orientation of an obround: half circles left and right, or below and above. */
#define OBROUND_HORIZONTAL 0
#define OBROUND_VERTICAL 1

/* Whether an emitter of a filled shape writes it twice: a clear region and
 * then a dark outline. */
static bool TwoPassRule(const GerberWriter* writer) {
    return writer->clear == 1 && writer->penVisible == 1;
}

/* Writes "%LPD*%" (after a line break when asked) and makes the polarity
 * dark without asking for an LP command.  1 or -5. */
static int32_t SwitchToDark(GerberWriter* writer, bool newLine) {
    int32_t result = newLine ? WRITE_LITERAL(writer, "\r\n%LPD*%") : WRITE_LITERAL(writer, "%LPD*%");
    writer->clear = 0;
    return result;
}

/* Multiplies the x and y of the points by the output scale, in place. */
static void ScalePoints(VectorPoint* points, int32_t count, double scale) {
    for (int32_t i = 0; i < count; ++i) {
        points[i].x *= scale;
        points[i].y *= scale;
    }
}

/* The standard form's "G01" before a straight draw that follows an arc,
 * continuing the command that was begun (circular is set only in the
 * standard form).  1 or -5. */
static int32_t LinearAgain(GerberWriter* writer) {
    if (!writer->circular) return ResultSuccess;
    writer->circular = 0;
    return WRITE_LITERAL(writer, "G01");
}

/*
 * A move or draw to (x, y) in output units.  Only the words that differ
 * from the current point are written (CR LF, X, Y, then "D01*" or "D02*");
 * a move or draw to the current point writes nothing.  1 or -5.
 */
static int32_t EmitCoordinate(GerberWriter* writer, double x, double y, Operation operation) {
    // Which words change, as bits, so that the answer outlives the write
    // calls without comparing again.
    uint32_t changed = (x != writer->outputX ? 1u : 0u) | (y != writer->outputY ? 2u : 0u);
    if (changed == 0) return ResultSuccess;
    int32_t result = WRITE_LITERAL(writer, "\r\n");
    if (result == ResultSuccess && operation == OperationDraw) result = LinearAgain(writer);
    if (result != ResultSuccess) return result;
    bool xChanged = (changed & 1u) != 0;
    bool yChanged = (changed & 2u) != 0;
    if (xChanged) {
        writer->outputX = x;
        result = WriteWords(writer, WordX, &x);
        if (result != ResultSuccess) return result;
    }
    if (yChanged) {
        writer->outputY = y;
        result = WriteWords(writer, WordY, &y);
        if (result != ResultSuccess) return result;
    }
    double code = operation;
    return WriteWords(writer, WordOperation, &code);
}

/* The standard form's draw to the current point: both coordinates and D01,
 * a dot of the aperture.  1 or -5. */
static int32_t EmitDotHere(GerberWriter* writer) {
    int32_t result = WRITE_LITERAL(writer, "\r\n");
    if (result == ResultSuccess) result = LinearAgain(writer);
    double words[2] = {writer->outputX, writer->outputY};
    if (result == ResultSuccess) result = WriteWords(writer, WordX, &words[0]);
    if (result == ResultSuccess) result = WriteWords(writer, WordY, &words[1]);
    double code = OperationDraw;
    if (result == ResultSuccess) result = WriteWords(writer, WordOperation, &code);
    return result;
}

/* A flash at the point: both coordinates and D03, always.  1 or -5. */
int32_t EmitFlash(GerberWriter* writer, const VectorPoint* point) {
    double scale = OutputScale(writer);
    double x = point->x * scale;
    double y = point->y * scale;
    writer->outputX = x;
    writer->outputY = y;
    double words[2] = {x, y};
    return WriteWords(writer, WordFlash, words);
}

/* A move to a, then a draw to b; 1 without writing when either is missing.
 * In the standard form a segment from a point to itself is a dot there.
 * 1 or -5. */
int32_t EmitSegment(GerberWriter* writer, const VectorPoint* a, const VectorPoint* b) {
    if (a == nullptr || b == nullptr) return ResultSuccess;
    double scale = OutputScale(writer);
    int32_t result = EmitCoordinate(writer, a->x * scale, a->y * scale, OperationMove);
    if (result != ResultSuccess) return result;
    if (writer->form.standard && a->x == b->x && a->y == b->y) return EmitDotHere(writer);
    return EmitCoordinate(writer, b->x * scale, b->y * scale, OperationDraw);
}

/* A move to point 0 and draws through the others (count at least 1), in
 * output units.  1 or -5. */
static int32_t EmitChain(GerberWriter* writer, const VectorPoint* points, int32_t count) {
    int32_t result = EmitCoordinate(writer, points[0].x, points[0].y, OperationMove);
    for (int32_t i = 1; i < count && result == ResultSuccess; ++i) {
        result = EmitCoordinate(writer, points[i].x, points[i].y, OperationDraw);
    }
    return result;
}

/* A move to point 0 and draws through the others, not closed.  The points
 * are scaled in place.  1 or -5. */
int32_t EmitPolyline(GerberWriter* writer, VectorPoint* points, int32_t count) {
    if (points == nullptr || count < 1) return ResultSuccess;
    ScalePoints(points, count, OutputScale(writer));
    return EmitChain(writer, points, count);
}

/*
 * A rectangle: a move to the first corner and four draws round it, between
 * G36 and G37 when filled.  Under the two-pass rule the contour is written
 * again after "%LPD*%", inside the same region.  The corners are scaled in
 * place.  1 or -5.
 */
int32_t EmitRectangle(GerberWriter* writer, VectorPoint* first, VectorPoint* second) {
    double scale = OutputScale(writer);
    ScalePoints(first, 1, scale);
    ScalePoints(second, 1, scale);
    double x1 = first->x, y1 = first->y, x2 = second->x, y2 = second->y;
    bool twoPass = TwoPassRule(writer);
    bool filled = writer->filled == 1;
    int32_t result = ResultSuccess;
    if (filled) result = WRITE_LITERAL(writer, "\r\nG36*");
    int32_t passes = twoPass ? 2 : 1;
    for (int32_t pass = 0; pass < passes && result == ResultSuccess; ++pass) {
        result = EmitCoordinate(writer, x1, y1, OperationMove);
        if (result == ResultSuccess) result = EmitCoordinate(writer, x2, y1, OperationDraw);
        if (result == ResultSuccess) result = EmitCoordinate(writer, x2, y2, OperationDraw);
        if (result == ResultSuccess) result = EmitCoordinate(writer, x1, y2, OperationDraw);
        if (result == ResultSuccess) result = EmitCoordinate(writer, x1, y1, OperationDraw);
        if (result == ResultSuccess && twoPass && pass == 0) result = SwitchToDark(writer, true);
    }
    if (result == ResultSuccess && filled) result = WRITE_LITERAL(writer, "\r\nG37*");
    return result;
}

/*
 * A polygon: a move to point 0 and draws through the others, between G36
 * and G37 when filled; in the host's form the region (or outline) is not
 * closed by a draw of its own, in the standard form it is.  Under the
 * two-pass rule "%LPD*%" follows and then the outline, closed back to point
 * 0.  The points are scaled in place; a polygon without points writes
 * nothing.  1 or -5.
 */
int32_t EmitPolygon(GerberWriter* writer, VectorPoint* points, int32_t count) {
    if (points == nullptr || count < 1) return ResultSuccess;
    ScalePoints(points, count, OutputScale(writer));
    bool twoPass = TwoPassRule(writer);
    bool filled = writer->filled == 1;
    int32_t result = ResultSuccess;
    if (filled) result = WRITE_LITERAL(writer, "\r\nG36*");
    if (result == ResultSuccess) result = EmitChain(writer, points, count);
    if (result == ResultSuccess && writer->form.standard)
        result = EmitCoordinate(writer, points[0].x, points[0].y, OperationDraw);
    if (result == ResultSuccess && twoPass) {
        result = SwitchToDark(writer, true);
        if (result == ResultSuccess) result = EmitChain(writer, points, count);
        if (result == ResultSuccess) result = EmitCoordinate(writer, points[0].x, points[0].y, OperationDraw);
    }
    if (result == ResultSuccess && filled) result = WRITE_LITERAL(writer, "\r\nG37*");
    return result;
}

/* One half circle of an obround: the current point becomes the end (x, y),
 * then "G75*" and the arc with its centre offsets.  1 or -5. */
static int32_t EmitHalfCircle(GerberWriter* writer, bool clockwise, double x, double y, double i, double j) {
    writer->outputX = x;
    writer->outputY = y;
    writer->circular = writer->form.standard;
    double words[4] = {x, y, i, j};
    return WriteWords(writer, clockwise ? WordArcClockwise : WordArcCounterclockwise, words);
}

/*
 * An obround from corner p to corner q.  Horizontal: clockwise round the
 * left end from the bottom-left to the top-left corner, the top side,
 * clockwise round the right end, the bottom side.  Vertical:
 * counter-clockwise round the bottom end, the right side, round the top
 * end, the left side.  One move to p comes first; a fill makes the first
 * round a region; under the two-pass rule "%LPD*%" follows "G37*" on its
 * line and the round is written again as a dark outline.  p and q are
 * scaled in place.  1 or -5.
 */
static int32_t EmitObround(GerberWriter* writer, VectorPoint* p, VectorPoint* q, double centreA, double centreB,
                           double centreC, int32_t orientation) {
    double scale = OutputScale(writer);
    ScalePoints(p, 1, scale);
    ScalePoints(q, 1, scale);
    double a = centreA * scale, b = centreB * scale, c = centreC * scale;
    double px = p->x, py = p->y, qx = q->x, qy = q->y;
    bool twoPass = TwoPassRule(writer);
    bool filled = writer->filled == 1;
    int32_t result = EmitCoordinate(writer, px, py, OperationMove);
    int32_t passes = twoPass ? 2 : 1;
    for (int32_t pass = 0; pass < passes && result == ResultSuccess; ++pass) {
        if (pass == 0 && filled) result = WRITE_LITERAL(writer, "\r\nG36*");
        if (orientation == OBROUND_HORIZONTAL) {
            if (result == ResultSuccess) result = EmitHalfCircle(writer, true, px, qy, a - px, c - py);
            if (result == ResultSuccess) result = EmitCoordinate(writer, qx, qy, OperationDraw);
            if (result == ResultSuccess) result = EmitHalfCircle(writer, true, qx, py, b - qx, c - qy);
            if (result == ResultSuccess) result = EmitCoordinate(writer, px, py, OperationDraw);
        } else {
            if (result == ResultSuccess) result = EmitHalfCircle(writer, false, qx, py, c - px, a - py);
            if (result == ResultSuccess) result = EmitCoordinate(writer, qx, qy, OperationDraw);
            if (result == ResultSuccess) result = EmitHalfCircle(writer, false, px, qy, c - qx, b - qy);
            if (result == ResultSuccess) result = EmitCoordinate(writer, px, py, OperationDraw);
        }
        if (result == ResultSuccess && pass == 0 && filled) result = WRITE_LITERAL(writer, "\r\nG37*");
        if (result == ResultSuccess && pass == 0 && twoPass) result = SwitchToDark(writer, false);
    }
    return result;
}

/*
 * An ellipse of radii rx and ry about the centre, written as the obround of
 * its bounding box: half circles of radius min(rx, ry) at the ends of the
 * longer axis, joined by straight sides.  1 or -5.
 */
int32_t EmitEllipse(GerberWriter* writer, const VectorPoint* centre, double radiusX, double radiusY) {
    VectorPoint p = {0.0, 0.0, 0.0, 0};
    VectorPoint q = {0.0, 0.0, 0.0, 0};
    double cx = centre->x, cy = centre->y;
    double a = radiusX, b = radiusY;
    if (a > b) {
        p.x = cx - (a - b);
        p.y = cy - b;
        q.x = cx + (a - b);
        q.y = cy + b;
        return EmitObround(writer, &p, &q, cx - (a - b), cx + (a - b), cy, OBROUND_HORIZONTAL);
    }
    p.x = cx - a;
    p.y = cy - (b - a);
    q.x = cx + a;
    q.y = cy + (b - a);
    return EmitObround(writer, &p, &q, cy - (b - a), cy + (b - a), cx, OBROUND_VERTICAL);
}

/*
 * A circular arc of the given radius about the centre, from the start
 * angle through the sweep (degrees; negative runs clockwise, G02, else
 * G03): a move to the start, "G75*", then the arc on a line of its own
 * with I and J the offsets from the start to the centre.  A chord's type
 * adds a draw back to the start, a pie's draws to the centre and back to
 * the start.  1 or -5.
 */
int32_t EmitArc(GerberWriter* writer, const VectorPoint* centre, double radius, double startAngle, double sweepAngle,
                uint32_t type) {
    double pi = writer->form.standard ? STANDARD_ARC_PI : ARC_PI;
    double start = startAngle * pi / 180.0;
    double sweep = sweepAngle * pi / 180.0;
    VectorPoint startPoint = {centre->x + radius * cos(start), centre->y + radius * sin(start), 0.0, 0};
    VectorPoint endPoint = {centre->x + radius * cos(start + sweep), centre->y + radius * sin(start + sweep), 0.0, 0};
    double scale = OutputScale(writer);
    double sx = startPoint.x * scale, sy = startPoint.y * scale;
    double ex = endPoint.x * scale, ey = endPoint.y * scale;
    double i = centre->x * scale - sx;
    double j = centre->y * scale - sy;

    if (writer->form.standard && sweepAngle == 0.0) {
        // no sweep: a dot at the start, not the full circle that an arc
        // ending where it starts is
        int32_t result = EmitSegment(writer, &startPoint, &startPoint);
        if (result == ResultSuccess && type == VK_OBJECT_PIE) result = EmitSegment(writer, &startPoint, centre);
        return result;
    }
    int32_t result = EmitCoordinate(writer, sx, sy, OperationMove);
    if (result != ResultSuccess) return result;
    writer->outputX = ex;
    writer->outputY = ey;
    writer->circular = writer->form.standard;
    result = WRITE_LITERAL(writer, "\r\nG75*");
    if (result == ResultSuccess) {
        result = sweepAngle < 0.0 ? WRITE_LITERAL(writer, "\r\nG02") : WRITE_LITERAL(writer, "\r\nG03");
    }
    if (result == ResultSuccess) {
        double words[4] = {ex, ey, i, j};
        result = WriteWords(writer, WordArc, words);
    }
    if (result != ResultSuccess) return result;
    switch (type) {
        case VK_OBJECT_CHORD: return EmitCoordinate(writer, sx, sy, OperationDraw);
        case VK_OBJECT_PIE:
            result = EmitSegment(writer, &endPoint, centre);
            if (result == ResultSuccess) result = EmitSegment(writer, centre, &startPoint);
            return result;
        default: return ResultSuccess;
    }
}

/*
 * A pie or chord: the arc with its closing lines, between G36 and G37 when
 * filled; under the two-pass rule "%LPD*%" and the same figure again as a
 * dark outline.  1 or -5.
 */
int32_t EmitPieOrChord(GerberWriter* writer, const VectorPoint* centre, double radius, double startAngle,
                       double sweepAngle, uint32_t type) {
    bool filled = writer->filled == 1;
    int32_t result = ResultSuccess;
    if (filled) result = WRITE_LITERAL(writer, "\r\nG36*");
    if (result == ResultSuccess) result = EmitArc(writer, centre, radius, startAngle, sweepAngle, type);
    if (result == ResultSuccess && filled) result = WRITE_LITERAL(writer, "\r\nG37*");
    if (result == ResultSuccess && TwoPassRule(writer)) {
        result = SwitchToDark(writer, true);
        if (result == ResultSuccess) result = EmitArc(writer, centre, radius, startAngle, sweepAngle, type);
    }
    return result;
}

/*
 * Cubic Bezier segments: points 0 to 3, 3 to 6 and so on, each sampled at
 * t = 0, 0.1, ... (t summed in steps of 0.1, eleven samples) and written as
 * straight segments from the previous sample, the first from the segment's
 * start point.  Fewer than four points write nothing.  1 or -5.
 */
int32_t EmitBezier(GerberWriter* writer, const VectorPoint* points, int32_t count) {
    if (points == nullptr) return ResultSuccess;
    int32_t result = ResultSuccess;
    for (int64_t i = 0; i + 3 < count && result == ResultSuccess; i += 3) {
        const VectorPoint* p = points + i;
        double ax3 = (p[3].x + 3.0 * (p[1].x - p[2].x) - p[0].x) / 8.0;
        double ax2 = 3.0 * (p[3].x - p[2].x - p[1].x + p[0].x) / 8.0;
        double ax1 = (p[3].x - p[0].x) / 2.0 - ax3;
        double ax0 = (p[3].x + p[0].x) / 2.0 - ax2;
        double ay3 = (p[3].y + 3.0 * (p[1].y - p[2].y) - p[0].y) / 8.0;
        double ay2 = 3.0 * (p[3].y - p[2].y - p[1].y + p[0].y) / 8.0;
        double ay1 = (p[3].y - p[0].y) / 2.0 - ay3;
        double ay0 = (p[3].y + p[0].y) / 2.0 - ay2;

        VectorPoint previous = p[0];
        if (CopyPoint(&previous, &p[0]) != 1) previous = p[0];
        for (double t = 0.0; t <= 1.0 && result == ResultSuccess; t += 0.1) {
            double u = 2.0 * t - 1.0;
            VectorPoint current = previous;
            current.x = ax3 * u * u * u + ax2 * u * u + ax1 * u + ax0;
            current.y = ay3 * u * u * u + ay2 * u * u + ay1 * u + ay0;
            result = EmitSegment(writer, &previous, &current);
            previous = current;
        }
    }
    return result;
}

/* One Bezier segment of a path, from the previous point through the three
 * points from index i.  1 or -5. */
static int32_t EmitPathBezier(GerberWriter* writer, const VectorPoint* previous, const VectorPoint* points, int64_t i) {
    VectorPoint segment[4];
    segment[0] = *previous;
    segment[1] = points[i];
    segment[2] = points[i + 1];
    segment[3] = points[i + 2];
    return EmitBezier(writer, segment, 4);
}

/* What a point of a path does, by its kind. */
enum PathStep { StepStart, StepLine, StepLineAndClose, StepBezier, StepSkip };

/* The step of a point of the kind.  With closeMarks, kinds 3 and 5 draw a
 * straight line to the point and close the figure; without, they are a
 * line and a Bezier segment like kinds 2 and 4. */
static PathStep StepOfKind(uint8_t kind, bool closeMarks) {
    switch (kind) {
        case VK_KIND_MOVE:
        case VK_KIND_MOVE_ALT: return StepStart;
        case VK_KIND_LINE: return StepLine;
        case VK_KIND_LINE_CLOSE: return closeMarks ? StepLineAndClose : StepLine;
        case VK_KIND_BEZIER: return StepBezier;
        case VK_KIND_BEZIER_CLOSE: return closeMarks ? StepLineAndClose : StepBezier;
        default: return StepSkip;
    }
}

/*
 * The figures of a path of count points: kinds 6 and 7 start a figure, 2
 * and 3 draw a line, 4 and 5 a Bezier segment through the point and the
 * next two; with closeMarks, kinds 3 and 5 instead draw a straight line to
 * the point and then close the figure back to its start (the nearest point
 * of kind 6 before it, or point 0).  Unknown kinds, segments without a
 * point before them and Bezier segments cut off by the end of the path
 * are skipped.  1 or -5.
 */
static int32_t EmitFigures(GerberWriter* writer, const VectorPoint* points, int64_t count, const uint8_t* kinds,
                           bool closeMarks) {
    const VectorPoint* previous = nullptr;
    int32_t result = ResultSuccess;
    for (int64_t i = 0; i < count && result == ResultSuccess;) {
        switch (StepOfKind(kinds[i], closeMarks)) {
            case StepStart:
                previous = &points[i];
                i += 1;
                break;
            case StepLine:
                if (previous != nullptr) {
                    result = EmitSegment(writer, previous, &points[i]);
                    previous = &points[i];
                }
                i += 1;
                break;
            case StepLineAndClose:
                if (previous != nullptr) {
                    result = EmitSegment(writer, previous, &points[i]);
                    previous = &points[i];
                    int64_t j = i;
                    while (j > 0 && kinds[j] != VK_KIND_MOVE) j -= 1;
                    if (result == ResultSuccess) result = EmitSegment(writer, &points[i], &points[j]);
                }
                i += 1;
                break;
            case StepBezier:
                if (previous != nullptr && i + 2 < count) {
                    result = EmitPathBezier(writer, previous, points, i);
                    previous = &points[i + 2];
                }
                i += 3;
                break;
            default: i += 1; break;
        }
    }
    return result;
}

/*
 * The figures of a kernel path: nothing is closed here (kinds 3 and 5 are
 * a line and a Bezier segment).  1 or -5.
 */
int32_t EmitKernelPath(GerberWriter* writer, const KernelPath* path) {
    if (path == nullptr || path->points == nullptr || path->kinds == nullptr) return ResultSuccess;
    return EmitFigures(writer, path->points, path->count, path->kinds, false);
}

/*
 * The figures of a PathObject: as EmitKernelPath, except that kinds 3 and 5
 * draw a straight line to the point and then close the figure back to its
 * start; the closing mark of a Bezier segment's end point goes with the
 * segment.  1 or -5.
 */
int32_t EmitPathObject(GerberWriter* writer, const VectorPoint* points, int32_t count, const uint8_t* kinds) {
    if (points == nullptr || kinds == nullptr) return ResultSuccess;
    return EmitFigures(writer, points, count, kinds, true);
}
