// The frame of gerbv's picture of a Gerber file, as gerbv's export sizes
// it: the bounding box that gerbv's library gives for the file,
//
//   gerbv_frame FILE
//
// printed as "LEFT BOTTOM RIGHT TOP" in inches, y upwards (gerbv's box
// has y downwards: its "bottom" is the larger).  bench/compare-views draws
// gerbfilt's picture of the file in that frame (grown by the 5 % border
// both add), so that the two pictures' pixels lie at the same places of
// the board.  Exit status 1 when gerbv's library cannot read the file.
#include <gerbv.h>

#include <cstdio>


int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gerbv_frame FILE\n");
        return 2;
    }
    gerbv_project_t* project = gerbv_create_project();
    gerbv_open_layer_from_filename(project, argv[1]);
    if (project->file[0] == nullptr) {
        std::fprintf(stderr, "gerbv_frame: gerbv cannot read %s\n", argv[1]);
        gerbv_destroy_project(project);
        return 1;
    }
    gerbv_render_size_t box;
    gerbv_render_get_boundingbox(project, &box);
    double low = box.bottom < box.top ? box.bottom : box.top, high = box.bottom < box.top ? box.top : box.bottom;
    std::printf("%.9f %.9f %.9f %.9f\n", box.left, low, box.right, high);
    gerbv_destroy_project(project);
    return 0;
}
