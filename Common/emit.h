/*
 * Geometry emitters of the RS-274X writer: moves, draws and flashes with
 * modal coordinates, G75 arcs, G36/G37 regions, obrounds for ellipses and
 * straight chords for Bezier curves.  Points are in drawing units (inches)
 * unless said otherwise; every emitter returns ResultSuccess, or the first
 * failing write's result (ResultWriteFailed), after which it writes nothing
 * more.
 */
#ifndef COMMON_EMIT_H
#define COMMON_EMIT_H

#include <stdint.h>

#include "../host/VectorKernel.h"
#include "gerberwriter.h"

/* A flash (D03) at the point, both coordinates always written. */
int32_t EmitFlash(GerberWriter* writer, const VectorPoint* point);
/* A move to a and a draw to b; nothing when either is missing. */
int32_t EmitSegment(GerberWriter* writer, const VectorPoint* a, const VectorPoint* b);
/* An open chain; scales the points in place. */
int32_t EmitPolyline(GerberWriter* writer, VectorPoint* points, int32_t count);
/* An axis-aligned rectangle, outline or region; scales the corners in place. */
int32_t EmitRectangle(GerberWriter* writer, VectorPoint* first, VectorPoint* second);
/* A closed chain, outline or region; scales the points in place. */
int32_t EmitPolygon(GerberWriter* writer, VectorPoint* points, int32_t count);
/* An ellipse as the obround of its bounding box. */
int32_t EmitEllipse(GerberWriter* writer, const VectorPoint* centre, double radiusX, double radiusY);
/* A circular arc (angles in degrees); type VK_OBJECT_CHORD adds the chord
 * back to the start, VK_OBJECT_PIE the two radii through the centre. */
int32_t EmitArc(GerberWriter* writer, const VectorPoint* centre, double radius, double startAngle, double sweepAngle,
                uint32_t type);
/* A pie or chord: region when filled, and a dark outline over a clear fill. */
int32_t EmitPieOrChord(GerberWriter* writer, const VectorPoint* centre, double radius, double startAngle,
                       double sweepAngle, uint32_t type);
/* Cubic Bezier segments (point 0, then three per segment), ten chords each. */
int32_t EmitBezier(GerberWriter* writer, const VectorPoint* points, int32_t count);
/* A kernel path: figures of lines and Bezier segments, never closed here. */
int32_t EmitKernelPath(GerberWriter* writer, const KernelPath* path);
/* A PathObject's figures: kinds 3 and 5 close the figure to its start. */
int32_t EmitPathObject(GerberWriter* writer, const VectorPoint* points, int32_t count, const uint8_t* kinds);

#endif
