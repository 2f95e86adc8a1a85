-- What GET /api/reports/summary needs for the owner's whole workspace: this week and this month (one
-- window holding both) per local day of Europe/Prague, project and billability; the same per tag; the
-- billable time with a rated tag in this month (the earnings); the owner's tracked days (the streak).

-- 1. Day, project and billability: the cards, the daily bars, the project list, the untagged earnings.
SELECT 'p', (e.start_time + :offset_summary) / 86400000 AS day, e.project_id, p.name, p.color, e.billable,
       SUM((e.end_time - e.start_time) / 1000), COUNT(*)
FROM time_entries e LEFT JOIN projects p ON p.id = e.project_id
WHERE e.workspace_id = :workspace_id AND e.start_time >= :summary_from_ms AND e.start_time < :summary_to_ms
  AND e.end_time IS NOT NULL
GROUP BY 2, 3, 4, 5, 6;

-- 2. Day and tag: the tag segments of the bars.
SELECT 't', (e.start_time + :offset_summary) / 86400000 AS day, t.id, t.name, t.color,
       SUM((e.end_time - e.start_time) / 1000)
FROM time_entries e JOIN time_entry_tags x ON x.entry_id = e.id JOIN tags t ON t.id = x.tag_id
WHERE e.workspace_id = :workspace_id AND e.start_time >= :summary_from_ms AND e.start_time < :summary_to_ms
  AND e.end_time IS NOT NULL
GROUP BY 2, 3, 4, 5;

-- 3. This month's billable time with a rated tag, per project, rate period and set of rated tags.
SELECT 'r', w.project_id,
       CASE WHEN w.start_time >= :period2_ms THEN 2 WHEN w.start_time >= :period1_ms THEN 1
            WHEN w.start_time >= :period0_ms THEN 0 ELSE -1 END AS period,
       w.tag_set, SUM(w.seconds)
FROM (SELECT e.project_id AS project_id, e.start_time AS start_time, (e.end_time - e.start_time) / 1000 AS seconds,
             SUM(CASE x.tag_id WHEN :rated_tag0 THEN 1 WHEN :rated_tag1 THEN 2 ELSE 0 END) AS tag_set
      FROM time_entry_tags x JOIN time_entries e ON e.id = x.entry_id
      WHERE x.tag_id IN (:rated_tag0, :rated_tag1) AND e.workspace_id = :workspace_id AND e.project_id IS NOT NULL
        AND e.end_time IS NOT NULL AND e.billable = 1
        AND e.start_time >= :month_from_ms AND e.start_time < :month_to_ms
      GROUP BY e.id, e.project_id, e.start_time, e.end_time) w
GROUP BY 2, 3, 4;

-- 4. The owner's days with tracked time, over their whole history.
SELECT DISTINCT 's', (start_time + :offset_history) / 86400000
FROM time_entries
WHERE workspace_id = :workspace_id AND user_id = :owner_id AND end_time IS NOT NULL
  AND start_time >= :history_from_ms AND start_time < :today_to_ms;
