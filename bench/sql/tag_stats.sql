-- What GET /api/tags/stats needs for the whole workspace: per tag its total time and its time this month
-- (local month of Europe/Prague), whole seconds per finished entry that carries the tag.
SELECT x.tag_id,
       SUM((e.end_time - e.start_time) / 1000) AS total_seconds,
       SUM(CASE WHEN e.start_time >= :month_from_ms AND e.start_time < :month_to_ms
                THEN (e.end_time - e.start_time) / 1000 ELSE 0 END) AS month_seconds
FROM time_entries e JOIN time_entry_tags x ON x.entry_id = e.id
WHERE e.workspace_id = :workspace_id AND e.end_time IS NOT NULL
GROUP BY x.tag_id;
