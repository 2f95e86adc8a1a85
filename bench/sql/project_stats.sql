-- What GET /api/projects/stats needs for the whole workspace: per project its total time, its time
-- this month (local month of Europe/Prague) and the billable time its earnings are computed from.
-- Durations count whole seconds per finished entry. The seeded rates change on three dates, so
-- billable time is split into three rate periods (period -1: before any rate).

-- 1. Every finished entry with a project, once: time per project and rate period.
SELECT e.project_id,
       CASE WHEN e.start_time >= :period2_ms THEN 2
            WHEN e.start_time >= :period1_ms THEN 1
            WHEN e.start_time >= :period0_ms THEN 0
            ELSE -1 END AS period,
       SUM((e.end_time - e.start_time) / 1000) AS total_seconds,
       SUM(CASE WHEN e.start_time >= :month_from_ms AND e.start_time < :month_to_ms
                THEN (e.end_time - e.start_time) / 1000 ELSE 0 END) AS month_seconds,
       SUM(CASE WHEN e.billable = 1 THEN (e.end_time - e.start_time) / 1000 ELSE 0 END) AS billable_seconds
FROM time_entries e
WHERE e.workspace_id = :workspace_id AND e.project_id IS NOT NULL AND e.end_time IS NOT NULL
GROUP BY 1, 2;

-- 2. Billable entries that carry one of the two tags with a tag rate ("urgent", "review"): their
--    time per project, rate period and set of those tags (bit 1: the first tag, bit 2: the second),
--    since a tag rate outranks the project's own rate. Found through the tag index.
SELECT w.project_id,
       CASE WHEN w.start_time >= :period2_ms THEN 2
            WHEN w.start_time >= :period1_ms THEN 1
            WHEN w.start_time >= :period0_ms THEN 0
            ELSE -1 END AS period,
       w.tag_set,
       SUM(w.seconds) AS billable_seconds
FROM (SELECT e.project_id AS project_id, e.start_time AS start_time,
             (e.end_time - e.start_time) / 1000 AS seconds,
             SUM(CASE x.tag_id WHEN :rated_tag0 THEN 1 WHEN :rated_tag1 THEN 2 ELSE 0 END) AS tag_set
      FROM time_entry_tags x JOIN time_entries e ON e.id = x.entry_id
      WHERE x.tag_id IN (:rated_tag0, :rated_tag1)
        AND e.workspace_id = :workspace_id AND e.project_id IS NOT NULL AND e.end_time IS NOT NULL
        AND e.billable = 1 AND e.start_time >= :period0_ms
      GROUP BY e.id, e.project_id, e.start_time, e.end_time) w
GROUP BY 1, 2, 3;
