-- What GET /api/reports/detailed answers for the whole workspace over this month.
-- The aggregates per local day of Europe/Prague, the billable time with a rated tag (the earnings), and
-- the entries themselves, newest first, with their projects, tags and links.

-- 1. Day, project and billability: totals, the project rows, the daily bars, the untagged earnings.
SELECT 'p', (e.start_time + :offset_month) / 86400000 AS day, e.project_id, p.name, p.color, e.billable,
       SUM((e.end_time - e.start_time) / 1000), COUNT(*)
FROM time_entries e LEFT JOIN projects p ON p.id = e.project_id
WHERE e.workspace_id = :workspace_id AND e.start_time >= :month_from_ms AND e.start_time < :month_to_ms
  AND e.end_time IS NOT NULL
GROUP BY 2, 3, 4, 5, 6;

-- 2. Day and tag.
SELECT 't', (e.start_time + :offset_month) / 86400000 AS day, t.id, t.name, t.color,
       SUM((e.end_time - e.start_time) / 1000), COUNT(*)
FROM time_entries e JOIN time_entry_tags x ON x.entry_id = e.id JOIN tags t ON t.id = x.tag_id
WHERE e.workspace_id = :workspace_id AND e.start_time >= :month_from_ms AND e.start_time < :month_to_ms
  AND e.end_time IS NOT NULL
GROUP BY 2, 3, 4, 5;

-- 3. Billable time with a rated tag, per project, rate period and set of rated tags.
SELECT 'r', w.project_id,
       CASE WHEN w.start_time >= :period2_ms THEN 2 WHEN w.start_time >= :period1_ms THEN 1
            WHEN w.start_time >= :period0_ms THEN 0 ELSE -1 END AS period,
       w.tag_set, SUM(w.seconds)
FROM (SELECT e.project_id AS project_id, e.start_time AS start_time, (e.end_time - e.start_time) / 1000 AS seconds,
             SUM(CASE x.tag_id WHEN :rated_tag0 THEN 1 WHEN :rated_tag1 THEN 2 ELSE 0 END) AS tag_set
      FROM time_entry_tags x JOIN time_entries e ON e.id = x.entry_id
      WHERE x.tag_id IN (:rated_tag0, :rated_tag1) AND e.workspace_id = :workspace_id
        AND e.project_id IS NOT NULL AND e.end_time IS NOT NULL AND e.billable = 1
        AND e.start_time >= :month_from_ms AND e.start_time < :month_to_ms
      GROUP BY e.id, e.project_id, e.start_time, e.end_time) w
GROUP BY 2, 3, 4;

-- 4. The entries with their projects.
SELECT 'e', e.id, e.user_id, e.description, e.project_id, e.billable, e.start_time, e.end_time,
       p.name, p.color, p.client_id
FROM time_entries e LEFT JOIN projects p ON p.id = e.project_id
WHERE e.workspace_id = :workspace_id AND e.start_time >= :month_from_ms AND e.start_time < :month_to_ms
ORDER BY e.start_time DESC, e.id DESC;

-- 5. Their tags.
SELECT 'x', x.entry_id, t.id, t.name, t.color
FROM time_entries e JOIN time_entry_tags x ON x.entry_id = e.id JOIN tags t ON t.id = x.tag_id
WHERE e.workspace_id = :workspace_id AND e.start_time >= :month_from_ms AND e.start_time < :month_to_ms;

-- 6. Their links to external trackers.
SELECT 'l', l.entry_id, l.id, l.integration_id, l.external_issue_key, l.external_issue_url
FROM time_entries e JOIN time_entry_links l ON l.entry_id = e.id
WHERE e.workspace_id = :workspace_id AND e.start_time >= :month_from_ms AND e.start_time < :month_to_ms;
