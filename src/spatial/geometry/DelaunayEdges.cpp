/*
 * Points go in as interleaved x, y pairs, Qhull builds the triangulation, and its lower facets are
 * read back as index pairs. The Qhull state lives in a local object, so it is freed on return and
 * also when a nonzero exit code is turned into an error. Neighbouring triangles report their
 * shared edge twice, which the final sort and unique remove.
 */
#include "spatial/geometry/DelaunayEdges.h"

#include "core/errors/KelException.h"

#include <libqhull_r/qhull_ra.h>

#include <algorithm>
#include <mutex>

namespace kel::geometry {

namespace {

/// One run of Qhull, its memory freed however the run ends.
class QhullRun {
public:
    QhullRun() { qh_zero(&m_Qh, nullptr); }
    ~QhullRun() {
        int curlong = 0, totlong = 0;
        qh_freeqhull(&m_Qh, !qh_ALL);
        qh_memfreeshort(&m_Qh, &curlong, &totlong);
    }
    // A copy would free the same Qhull memory a second time.
    QhullRun(const QhullRun&) = delete;
    QhullRun& operator=(const QhullRun&) = delete;
    qhT* get() { return &m_Qh; }

private:
    qhT m_Qh;
};

/// What a failed run says of the points, by Qhull's exit code.
const char* FailureReason(int exitCode) {
    switch (exitCode) {
    case qh_ERRinput: return "the points are no input for a triangulation (a coordinate that is no finite number?)";
    case qh_ERRsingular: return "the points span no surface: they lie on one line, or too close together for Float64";
    case qh_ERRprec:
    case qh_ERRtopology:
    case qh_ERRwide:
        return "points that lie nearly on one line or one circle left the computation without the precision it needs";
    case qh_ERRmem: return "there was not enough memory";
    default: return "the computation failed";
    }
}

} // namespace

std::vector<Edge> DelaunayEdges(std::span<const double> xy) {
    const int n = int(xy.size() / 2);
    // Qhull takes a pointer to mutable coordinates, hence the copy; declared before the run, it
    // outlives it.
    std::vector<coordT> points(xy.begin(), xy.end());
    QhullRun run;
    qhT* qh = run.get();
    // d: Delaunay; Qbb: scale the last coordinate; Qc: keep coplanar points; Qz: a point at infinity for
    // cocircular input; Qt: triangulated output.
    char options[] = "qhull d Qbb Qc Qz Qt";
    const int exitCode = qh_new_qhull(qh, 2, n, points.data(), False, options, nullptr, nullptr);
    if (exitCode != 0)
        throwErrorF("triangualize", "the triangulation of %d points failed: %s (Qhull's code %d)", n,
                    FailureReason(exitCode), exitCode);
    std::vector<Edge> edges;
    // Qhull's loop macros use the locals qh, facet, vertex and vertexp by name, so these cannot be
    // renamed.
    facetT* facet;
    FORALLfacets {
        if (facet->upperdelaunay)
            continue;
        std::uint32_t ids[3];
        int k = 0;
        vertexT *vertex, **vertexp;
        FOREACHvertex_(facet->vertices) {
            if (k < 3)
                ids[k] = std::uint32_t(qh_pointid(qh, vertex->point));
            // Counts past 3, so that a facet with more corners is skipped below.
            ++k;
        }
        if (k != 3)
            continue;
        for (int a = 0; a < 3; ++a) {
            const std::uint32_t i = ids[a], j = ids[(a + 1) % 3];
            // The point at infinity has id n, and Qhull's negative ids become huge when unsigned,
            // so both fail this test. Corners 7, 3, n leave just the edge (3, 7).
            if (i < std::uint32_t(n) && j < std::uint32_t(n))
                edges.emplace_back(std::min(i, j), std::max(i, j));
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

} // namespace kel::geometry
